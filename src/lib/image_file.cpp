#include "lib/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/image_extension.h"

namespace corvane {

namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

WriteError system_error() { return WriteError::io(std::strerror(errno)); }

// The size the system reports sizes the buffer, but the file is read up to its
// end whatever that size said: it may grow or shrink meanwhile, and special
// files report none.
Result<std::string> read_whole_file(const std::string& path) {
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return system_error();
    struct stat st {};
    size_t room = 64 << 10;
    if (::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
        room = static_cast<size_t>(st.st_size) + 1;  // + 1: the end shows without growing
    std::string data(room, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(std::max<size_t>(data.size() * 2, 64 << 10));
        const ssize_t n = ::read(file.fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error();
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    data.resize(used);
    return data;
}

// Full Unicode lower-casing, as str.lower() does it.
bool lower_case(std::string_view text, std::string& out) {
    PyRef decoded = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
    if (!decoded) return false;
    PyRef name = PyRef::steal(PyUnicode_InternFromString("lower"));
    if (!name) return false;
    PyRef lowered = PyRef::steal(PyObject_CallMethodNoArgs(decoded.get(), name.get()));
    if (!lowered) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(lowered.get(), &size);
    if (!utf8) return false;
    out.assign(utf8, static_cast<size_t>(size));
    return true;
}

}  // namespace

Result<ImageFile> read_image_file(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return WriteError::io("file name contained an unexpected NUL byte");
    ImageFile image;
    if (!lower_case(path_extension(path), image.extension)) return WriteError::io("extension not readable");
    image.extension = media_extension(std::move(image.extension));
    Result<std::string> data = read_whole_file(path);
    if (!data) return data.error();
    image.data = std::move(*data);
    return image;
}

}  // namespace corvane
