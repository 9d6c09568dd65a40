#include "writer/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "writer/archive_builder.h"
#include "writer/hardware_threads.h"
#include "writer/sheet_pool.h"

namespace corvane {

namespace {

// The operating system's own description, e.g. "No such file or directory (os error 2)".
WriteError os_error(int code) {
    return WriteError::io(std::system_category().message(code) + " (os error " + std::to_string(code) +
                          ")");
}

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
        return WriteError::validation("Thread pool error: " + *pool_error);
    for (size_t i = 0; i < parts.size(); ++i)
        if (!results[i] && !stopped[i]) return results[i];
    return {};
}

// Compresses every part into the archive, in submission order: whole parts
// go to the compressors at once, streamed parts as their writers produce
// them. Lets go of the parts: a writer is consumed by its one write.
Result<ArchivePieces> take_archive(std::vector<PartEntry>& parts, uint64_t streamed_part_threads) {
    const std::vector<PartEntry> owned = std::exchange(parts, {});
    ArchiveBuilder builder(available_parallelism());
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

Status write_all(int fd, std::string_view bytes) {
    // Some systems cap a single write below 2 GiB; keep each call well under.
    constexpr size_t kMaxWrite = size_t{1} << 30;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxWrite));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) return os_error(EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Status write_all(int fd, const ArchivePieces& archive) {
    for (const auto& piece : archive.pieces)
        if (Status s = write_all(fd, piece.view()); !s) return s;
    return {};
}

// Creates or truncates the file and writes it in one pass. A regular file that
// could not be written completely is removed rather than left looking like a
// workbook; anything else (a device, a pipe) is not ours to remove.
Status write_whole_file(const std::string& path, const ArchivePieces& archive) {
    // The OS would silently cut the name at the NUL and write somewhere else.
    if (path.find('\0') != std::string::npos)
        return WriteError::io("file name contained an unexpected NUL byte");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Status written = write_all(fd, archive);
    // After a close interrupted by a signal the descriptor is gone on Linux and
    // the data was handed over; only real failures (delayed write errors) count.
    if (::close(fd) != 0 && errno != EINTR && written) written = os_error(errno);
    if (!written && regular) ::unlink(path.c_str());
    return written;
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
    auto archive = take_archive(parts_, streamed_part_threads_);
    if (!archive) return archive.error();
    return write_whole_file(path, *archive);
}

Result<ArchivePieces> PackageWriter::write_to_bytes() {
    return take_archive(parts_, streamed_part_threads_);
}

}  // namespace corvane
