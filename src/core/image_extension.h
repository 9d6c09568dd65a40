#pragma once
// The extension of a picture's media part, xl/media/image{n}.{extension}: what
// a file name gives, and which texts can end a part name at all.

#include <string>
#include <string_view>

namespace corvane {

// The extension a picture gets when its file name has none.
inline constexpr std::string_view kDefaultImageExtension = "png";

// The text after the last dot of the path's last component (after the last
// "/"), not yet lower-cased. Empty when that component is "..", has no dot,
// or has its only dot first (a hidden file's name).
std::string_view path_extension(std::string_view path);

// True when `extension` can follow the dot of a part name and stand as a
// Default extension of the content types: one or more ASCII letters, digits
// and - _ ~ ! $ & ' ( ) * + , : = @. An empty text, a dot (a second
// extension), a slash (another folder) and anything beyond ASCII are not.
bool is_part_name_extension(std::string_view extension);

// `extension` when it can name a part, otherwise kDefaultImageExtension, so
// that every picture is stored under a name package readers accept.
std::string media_extension(std::string extension);

}  // namespace corvane
