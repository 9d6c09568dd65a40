#pragma once
// The extension a picture's media part takes from the name of its file.

#include "lib/py_ref.h"

#include <string>

namespace corvane {

// The extension of the path's last component, lower-cased as str.lower()
// does it; png when the name gives none a part name can carry. False with
// the exception set when the text cannot be lower-cased.
bool image_file_extension(const std::string& path, std::string& extension);

}  // namespace corvane
