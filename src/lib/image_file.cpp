/*
 * Derives a picture's media extension from its file name, using the interpreter's own
 * lower-casing, so the interpreter lock must be held.
 */
#include "lib/image_file.h"

#include "core/image_extension.h"

namespace corvane {

namespace {

// Full Unicode lower-casing, as str.lower() does it.
bool lower_case(std::string_view text, std::string& out) {
    PyRef decoded = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
    if (!decoded) return false;
    PyRef name = PyRef::steal(PyUnicode_InternFromString("lower"));
    if (!name) return false;
    PyRef lowered = PyRef::steal(PyObject_CallMethodNoArgs(decoded.get(), name.get()));
    if (!lowered) return false;
    Py_ssize_t size = 0;
    // The buffer belongs to `lowered`, so it is copied out. Its size is asked for anew because
    // lower-casing can change it: U+0130 grows from two bytes to three.
    const char* utf8 = PyUnicode_AsUTF8AndSize(lowered.get(), &size);
    if (!utf8) return false;
    out.assign(utf8, static_cast<size_t>(size));
    return true;
}

}  // namespace

bool image_file_extension(const std::string& path, std::string& extension) {
    if (!lower_case(path_extension(path), extension)) return false;
    extension = media_extension(std::move(extension));
    return true;
}

}  // namespace corvane
