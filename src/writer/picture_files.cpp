#include "writer/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace corvane {

namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string system_text(int code) { return std::strerror(code); }

std::string too_large_text() {
    return "larger than the " + std::to_string(kMaxPictureBytes >> 20) + " MiB a picture may be";
}

// Opened without waiting: opening a pipe for reading otherwise blocks until
// a writer comes. Symbolic links are followed, to whatever they name.
int open_picture(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::optional<std::string> refusal(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (static_cast<uint64_t>(info.st_size) > kMaxPictureBytes) return too_large_text();
    return std::nullopt;
}

// The same file, unchanged: read once for every picture that shows it.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, time_t, long>;

FileIdentity identity(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Reads to the end, whatever size the file said it had: it may have grown
// or shrunk since, but never past the limit.
Result<std::string> read_all(int fd, uint64_t size_hint) {
    std::string data(static_cast<size_t>(std::min(size_hint, kMaxPictureBytes)) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) {
            if (data.size() > kMaxPictureBytes) return WriteError::io(too_large_text());
            data.resize(static_cast<size_t>(std::min<uint64_t>(data.size() * 2, kMaxPictureBytes + 1)));
        }
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteError::io(system_text(errno));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > kMaxPictureBytes) return WriteError::io(too_large_text());
    data.resize(used);
    return data;
}

}  // namespace

std::optional<std::string> picture_file_refusal(const std::string& path) {
    // The system would silently cut the name at the NUL and read another file.
    if (path.find('\0') != std::string::npos) return "file name contained an unexpected NUL byte";
    const FileDescriptor file{open_picture(path)};
    if (file.fd < 0) return system_text(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return system_text(errno);
    return refusal(info);
}

std::vector<PictureLeftOut> read_picture_files(std::vector<SheetJob>& jobs) {
    std::vector<PictureLeftOut> left_out;
    std::map<FileIdentity, std::shared_ptr<const std::string>> read;
    for (SheetJob& job : jobs) {
        auto& images = job.options.images;
        std::erase_if(images, [&](ImageSpec& image) {
            if (image.path.empty()) return false;
            const FileDescriptor file{open_picture(image.path)};
            struct stat info {};
            std::optional<std::string> reason;
            if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
                reason = system_text(errno);
            } else if (!(reason = refusal(info))) {
                auto& shared = read[identity(info)];
                if (!shared) {
                    Result<std::string> bytes = read_all(file.fd, static_cast<uint64_t>(info.st_size));
                    if (bytes) shared = std::make_shared<const std::string>(std::move(*bytes));
                    else reason = bytes.error().message;
                }
                image.file_data = shared;
            }
            if (!reason) return false;
            left_out.push_back({image.path, std::move(*reason)});
            return true;
        });
    }
    return left_out;
}

}  // namespace corvane
