#include "writer/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvane {

namespace {

// Some systems cap a single write below 2 GiB; keep each call well under.
constexpr size_t kMaxWrite = size_t{1} << 30;

// As many links as the system itself follows before it reports a loop.
constexpr int kMaxLinks = 40;

// Room left in a file name for what a temporary name adds to the target's.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kTempNameExtra = 32;

// Writes all of `bytes`: at `offset` when given (the file position stays
// where it is), else at the file position.
Status write_all(int fd, std::string_view bytes, const std::string& path,
                 std::optional<uint64_t> offset = std::nullopt) {
    while (!bytes.empty()) {
        const size_t want = std::min(bytes.size(), kMaxWrite);
        const ssize_t n = offset ? ::pwrite(fd, bytes.data(), want, static_cast<off_t>(*offset))
                                 : ::write(fd, bytes.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno, path);
        }
        if (n == 0) return os_error(EIO, path);
        bytes.remove_prefix(static_cast<size_t>(n));
        if (offset) *offset += static_cast<uint64_t>(n);
    }
    return {};
}

// After a close interrupted by a signal the descriptor is gone on Linux and
// the data was handed over; only real failures (delayed write errors) count.
Status close_file(int fd, const std::string& path) {
    if (::close(fd) != 0 && errno != EINTR) return os_error(errno, path);
    return {};
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link's text, relative to the directory that holds the link.
Result<std::string> link_target(const std::string& link, const std::string& given) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
        if (n < 0) return os_error(errno, given);
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            break;
        }
        text.resize(text.size() * 2);
    }
    if (text.starts_with('/')) return text;
    const size_t slash = link.rfind('/');
    return slash == std::string::npos ? text : link.substr(0, slash + 1) + text;
}

uint64_t random_suffix() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    // Without the system's randomness the name only needs to differ from a
    // neighbour's; O_EXCL makes a clash a retry, never a shared file.
    static thread_local uint64_t counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint64_t>(now) ^ (static_cast<uint64_t>(::getpid()) << 32) ^
           (reinterpret_cast<uintptr_t>(&counter) + ++counter * 0x9E3779B97F4A7C15ull);
}

std::string hex(uint64_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 15];
    return out;
}

// ".{name}.{random}.tmp" beside the target: hidden, and on the same file
// system, so that renaming it is atomic. The target's name is shortened
// (on a character boundary) where the whole would be too long a name.
std::string temporary_name(const std::string& resolved) {
    std::string name = name_of(resolved);
    if (name.size() > kMaxNameBytes - kTempNameExtra) {
        size_t cut = kMaxNameBytes - kTempNameExtra;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    std::string dir = directory_of(resolved);
    if (dir.back() != '/') dir.push_back('/');
    return dir + "." + name + "." + hex(random_suffix()) + ".tmp";
}

}  // namespace

WriteError os_error(int code, const std::string& path) {
    return WriteError::system(code, std::system_category().message(code), path);
}

Result<OutputTarget> resolve_output_target(const std::string& path) {
    // The OS would silently cut the name at the NUL and write somewhere else.
    if (path.find('\0') != std::string::npos)
        return WriteError::io("file name contained an unexpected NUL byte");
    if (path.empty()) return os_error(ENOENT, path);
    OutputTarget target;
    target.given = path;
    target.resolved = path;
    for (int links = 0;; ++links) {
        if (::lstat(target.resolved.c_str(), &target.info) != 0) {
            // Nothing there: the file is created, in a directory that
            // creating the temporary file will find or report missing.
            if (errno == ENOENT) return target;
            return os_error(errno, path);
        }
        if (!S_ISLNK(target.info.st_mode)) break;
        if (links == kMaxLinks) return os_error(ELOOP, path);
        auto next = link_target(target.resolved, path);
        if (!next) return next.error();
        target.resolved = std::move(*next);
    }
    target.exists = true;
    if (S_ISDIR(target.info.st_mode)) return os_error(EISDIR, path);
    // Renaming needs only the directory's permission; a file its owner made
    // read-only stays as protected as writing it in place would leave it.
    if (S_ISREG(target.info.st_mode) && ::faccessat(AT_FDCWD, target.resolved.c_str(), W_OK, AT_EACCESS) != 0)
        return os_error(errno, path);
    return target;
}

Result<std::unique_ptr<ReplacementFile>> ReplacementFile::create(const OutputTarget& target) {
    for (int attempt = 0;; ++attempt) {
        std::string temp = temporary_name(target.resolved);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return os_error(errno, target.given);
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int code = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return os_error(code, target.given);
        }
        if (target.exists) {
            // Best effort: only the owner (or a privileged process) may hand
            // the file over; the bits come after, as a change of owner clears
            // the set-user-id ones.
            if (info.st_uid != target.info.st_uid || info.st_gid != target.info.st_gid)
                (void)::fchown(fd, target.info.st_uid, target.info.st_gid);
            (void)::fchmod(fd, target.info.st_mode & 07777);
        }
        return std::unique_ptr<ReplacementFile>(
            new ReplacementFile(target, std::move(temp), fd, info.st_dev, info.st_ino));
    }
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    // Only the file this write created: if something else has taken the name
    // since, it is not ours to remove.
    struct stat info {};
    if (::lstat(temp_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(temp_.c_str());
}

ArchiveOutput ReplacementFile::output() {
    const int fd = fd_;
    const std::string* path = &given_;
    return {[fd, path](std::string_view bytes) { return write_all(fd, bytes, *path); },
            [fd, path](uint64_t offset, std::string_view bytes) { return write_all(fd, bytes, *path, offset); }};
}

// No fsync: the rename already gives every reader and every other writer the
// old file or the new one whole. Forcing the data to the disk first would
// only add a guarantee against a crash of the whole system, at the cost of
// waiting for the disk on every call; the caller can sync if it needs that.
Status ReplacementFile::commit() {
    if (Status closed = close_file(std::exchange(fd_, -1), given_); !closed) return closed;
    if (::rename(temp_.c_str(), resolved_.c_str()) != 0) return os_error(errno, given_);
    committed_ = true;
    return {};
}

Status write_whole_file(const OutputTarget& target, const ArchivePieces& archive) {
    const std::string& path = target.resolved;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno, target.given);
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    Status written;
    for (const auto& piece : archive.pieces)
        if (written = write_all(fd, piece.view(), target.given); !written) break;
    if (Status closed = close_file(fd, target.given); !closed && written) written = closed;
    if (!written && regular) ::unlink(path.c_str());
    return written;
}

}  // namespace corvane
