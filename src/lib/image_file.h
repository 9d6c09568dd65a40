#pragma once
// Reading a picture named by the caller's path, with the interpreter lock
// held while the call's arguments are converted.

#include "lib/py_ref.h"

#include <string>

#include "core/write_error.h"

namespace corvane {

struct ImageFile {
    std::string data;       // the whole file, unchanged
    std::string extension;  // lower-cased; png when the name gives none a part name can carry
};

// The file at `path` (UTF-8, used unchanged; relative to the working
// directory) read whole. An I/O error carries the system's description; when
// it comes with a pending Python exception (only MemoryError), the call ends.
Result<ImageFile> read_image_file(const std::string& path);

}  // namespace corvane
