#include "writer/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "writer/archive_builder.h"
#include "writer/hardware_threads.h"

namespace corvane {

namespace {

// The operating system's own description, e.g. "No such file or directory (os error 2)".
WriteError os_error(int code) {
    return WriteError::io(std::system_category().message(code) + " (os error " + std::to_string(code) +
                          ")");
}

// Compresses every part into the archive, in submission order, running the
// streamed parts' writers on this thread while the workers compress what
// they produce. Lets go of the parts: a writer is consumed by its one write.
Result<ByteBuffer> take_archive(std::vector<PartEntry>& parts) {
    const std::vector<PartEntry> owned = std::exchange(parts, {});
    ArchiveBuilder builder(available_parallelism());
    for (const auto& part : owned) {
        if (!part.writer) {
            if (Status s = builder.add_entry(part.path, part.content.view()); !s) return s.error();
            continue;
        }
        auto id = builder.open_entry(part.path);
        if (!id) return id.error();
        if (Status s = part.writer(builder.sink(*id)); !s) return s.error();
    }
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

// Creates or truncates the file and writes it in one pass. A regular file that
// could not be written completely is removed rather than left looking like a
// workbook; anything else (a device, a pipe) is not ours to remove.
Status write_whole_file(const std::string& path, std::string_view bytes) {
    // The OS would silently cut the name at the NUL and write somewhere else.
    if (path.find('\0') != std::string::npos)
        return WriteError::io("file name contained an unexpected NUL byte");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Status written = write_all(fd, bytes);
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
    auto archive = take_archive(parts_);
    if (!archive) return archive.error();
    return write_whole_file(path, archive->view());
}

Result<ByteBuffer> PackageWriter::write_to_bytes() { return take_archive(parts_); }

}  // namespace corvane
