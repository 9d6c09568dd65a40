/*
 * Takes the extension from a picture's path and swaps one that cannot end a part name for the
 * default.
 */
#include "core/image_extension.h"

namespace corvane {

std::string_view path_extension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searching the last component alone keeps folder dots out: "a.b/pic" has no extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    // For ".." the last dot is at index 1, so nothing follows it and the result is empty.
    return name.substr(dot + 1);
}

bool is_part_name_extension(std::string_view extension) {
    if (extension.empty()) return false;
    for (const char c : extension) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && std::string_view("-_~!$&'()*+,:=@").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

std::string media_extension(std::string extension) {
    if (is_part_name_extension(extension)) return extension;
    return std::string(kDefaultImageExtension);
}

}  // namespace corvane
