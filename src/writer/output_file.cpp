#include "writer/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvane {

namespace {

// Some systems cap a single write below 2 GiB; keep each call well under.
constexpr size_t kMaxWrite = size_t{1} << 30;

// The operating system's own description, e.g. "No such file or directory (os error 2)".
WriteError os_error(int code) {
    return WriteError::io(std::system_category().message(code) + " (os error " + std::to_string(code) +
                          ")");
}

// Writes all of `bytes`: at `offset` when given (the file position stays
// where it is), else at the file position.
Status write_all(int fd, std::string_view bytes, std::optional<uint64_t> offset = std::nullopt) {
    while (!bytes.empty()) {
        const size_t want = std::min(bytes.size(), kMaxWrite);
        const ssize_t n = offset ? ::pwrite(fd, bytes.data(), want, static_cast<off_t>(*offset))
                                 : ::write(fd, bytes.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) return os_error(EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
        if (offset) *offset += static_cast<uint64_t>(n);
    }
    return {};
}

// After a close interrupted by a signal the descriptor is gone on Linux and
// the data was handed over; only real failures (delayed write errors) count.
Status close_file(int fd) {
    if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
    return {};
}

}  // namespace

std::unique_ptr<NewFile> NewFile::create(const std::string& path) {
    // The OS would silently cut the name at the NUL and write somewhere else.
    if (path.find('\0') != std::string::npos) return nullptr;
    // O_EXCL also refuses a symbolic link, dangling or not: such a path is
    // written the way any existing one is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<NewFile>(new NewFile(path, fd, info.st_dev, info.st_ino));
}

NewFile::~NewFile() {
    if (kept_) return;
    if (fd_ >= 0) ::close(fd_);
    // Only the file this write created: if something else has taken the name
    // since, it is not ours to remove.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(path_.c_str());
}

ArchiveOutput NewFile::output() {
    const int fd = fd_;
    return {[fd](std::string_view bytes) { return write_all(fd, bytes); },
            [fd](uint64_t offset, std::string_view bytes) { return write_all(fd, bytes, offset); }};
}

Status NewFile::keep() {
    const Status closed = close_file(std::exchange(fd_, -1));
    kept_ = closed.ok();
    return closed;
}

// A regular file that could not be written completely is removed rather than
// left looking like a workbook; anything else (a device, a pipe) is not ours
// to remove.
Status write_whole_file(const std::string& path, const ArchivePieces& archive) {
    if (path.find('\0') != std::string::npos)
        return WriteError::io("file name contained an unexpected NUL byte");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Status written;
    for (const auto& piece : archive.pieces)
        if (written = write_all(fd, piece.view()); !written) break;
    if (Status closed = close_file(fd); !closed && written) written = closed;
    if (!written && regular) ::unlink(path.c_str());
    return written;
}

}  // namespace corvane
