#include "writer/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <optional>
#include <utility>

#include "writer/archive_builder.h"
#include "writer/hardware_threads.h"
#include "writer/output_file.h"
#include "writer/sheet_pool.h"

namespace corvane {

namespace {

struct StreamedPart {
    ArchiveBuilder::EntryId entry;
    const PartWriter* writer;
};

Status write_streamed_parts_in_turn(ArchiveBuilder& builder, const std::vector<StreamedPart>& parts) {
    for (const auto& part : parts)
        if (Status s = (*part.writer)(builder.sink(part.entry)); !s) return s;
    return {};
}

// Each part's writer on a pool thread, feeding its own entry; the archive
// lays the entries out in their declared order whatever finishes first. Once
// one writer fails the others are stopped at their next chunk, and the
// failure reported is that of the first part that failed on its own.
Status write_streamed_parts_on_pool(ArchiveBuilder& builder, const std::vector<StreamedPart>& parts,
                                    uint64_t threads) {
    std::atomic<bool> stop{false};
    std::vector<Status> results(parts.size());
    std::vector<char> stopped(parts.size(), 0);
    auto task = [&](size_t i) {
        ChunkSink sink = [&, i](ByteBuffer& chunk, bool last) -> Status {
            if (stop.load(std::memory_order_relaxed)) {
                stopped[i] = 1;
                return WriteError::io("stopped after another part failed");
            }
            return builder.add_chunk(parts[i].entry, chunk, last);
        };
        try {
            results[i] = (*parts[i].writer)(sink);
        } catch (...) {
            stop.store(true);
            throw;
        }
        if (!results[i]) stop.store(true);
    };
    const auto pool_size = static_cast<unsigned>(std::min<uint64_t>(threads, parts.size()));
    if (auto pool_error = run_sheet_tasks(parts.size(), pool_size, task))
        return WriteError::system(pool_error->value(), "Thread pool error: " + pool_error->message());
    for (size_t i = 0; i < parts.size(); ++i)
        if (!results[i] && !stopped[i]) return results[i];
    return {};
}

// Compresses every part into the archive, in submission order: whole parts
// go to the compressors at once, streamed parts as their writers produce
// them. With an output the archive goes there as it is laid out. Lets go of
// the parts: a writer is consumed by its one write.
Result<ArchivePieces> take_archive(std::vector<PartEntry>& parts, uint64_t streamed_part_threads,
                                   std::optional<ArchiveOutput> output = std::nullopt) {
    const std::vector<PartEntry> owned = std::exchange(parts, {});
    ArchiveBuilder builder(available_parallelism());
    if (output) builder.stream_to(std::move(*output));
    std::vector<StreamedPart> streamed;
    for (const auto& part : owned) {
        if (!part.writer) {
            if (Status s = builder.add_entry(part.path, part.content.view()); !s) return s.error();
            continue;
        }
        auto id = builder.open_entry(part.path);
        if (!id) return id.error();
        streamed.push_back({*id, &part.writer});
    }
    const Status written = streamed_part_threads >= 2 && streamed.size() >= 2
                               ? write_streamed_parts_on_pool(builder, streamed, streamed_part_threads)
                               : write_streamed_parts_in_turn(builder, streamed);
    if (!written) return written.error();
    return builder.finish();
}

}  // namespace

void PackageWriter::add_part(std::string path, ByteBuffer content) {
    parts_.push_back(PartEntry{std::move(path), std::move(content), {}});
}

void PackageWriter::add_streamed_part(std::string path, PartWriter writer) {
    parts_.push_back(PartEntry{std::move(path), ByteBuffer{}, std::move(writer)});
}

void PackageWriter::add_package_parts(const std::vector<SheetPackageInfo>& sheets,
                                      const StyleRegistry* styles) {
    add_part("[Content_Types].xml", write_content_types_xml(sheets));
    add_part("_rels/.rels", write_root_rels_xml());
    add_part("docProps/core.xml", write_core_xml());
    add_part("docProps/app.xml", write_app_xml(sheets));
    add_part("xl/workbook.xml", write_workbook_xml(sheets));
    add_part("xl/_rels/workbook.xml.rels", write_workbook_rels_xml(sheets));
    if (styles) {
        add_part("xl/styles.xml", write_styles_xml(*styles));
    } else {
        const StyleRegistry fixed;
        add_part("xl/styles.xml", write_styles_xml(fixed));
    }
}

Status PackageWriter::write_to_file(const std::string& path) {
    auto target = resolve_output_target(path);
    if (!target) return target.error();
    if (target->replaceable()) {
        auto file = ReplacementFile::create(*target);
        if (file) {
            auto archive = take_archive(parts_, streamed_part_threads_, (*file)->output());
            if (!archive) return archive.error();
            return (*file)->commit();
        }
        // A file its owner lets us write, in a directory where we may not
        // create one: written in place as before, once the archive is whole.
        const int code = file.error().system_errno;
        if (!target->exists || (code != EACCES && code != EPERM)) return file.error();
    }
    auto archive = take_archive(parts_, streamed_part_threads_);
    if (!archive) return archive.error();
    return write_whole_file(*target, *archive);
}

Result<ArchivePieces> PackageWriter::write_to_bytes() {
    return take_archive(parts_, streamed_part_threads_);
}

}  // namespace corvane
