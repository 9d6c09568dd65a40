#include "core/image_extension.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/image_file.h"
#include "lib/left_out_warning.h"
#include "writer/picture_files.h"

namespace corvane {

namespace {

// A path as a message can carry it: a NUL would end the text.
std::string shown_path(std::string path) {
    for (size_t at = 0; (at = path.find('\0', at)) != std::string::npos;) path.replace(at, 1, "\\0");
    return path;
}

// The picture's bytes and extension: from the file at "path" when that key
// is there (read once the lock is released), else from "data" and
// "extension". False without an exception leaves the picture out.
bool read_picture(PyObject* dict, ImageSpec& image) {
    std::string path;
    const Read path_read = read_file_path(dict, "path", path);
    if (path_read == Read::Value) {
        // Checked now, so that what cannot be read is said before anything
        // is written, and a warning turned into an error stops the call.
        if (auto refused = picture_file_refusal(path)) {
            if (!warn_left_out("images", "picture " + echo(shown_path(path)), *refused)) return false;
            return false;
        }
        if (!image_file_extension(path, image.extension)) return false;
        image.path = std::move(path);
        return true;
    }
    if (path_read != Read::Absent) return false;
    if (read_bytes(dict, "data", image.data) != Read::Value) return false;
    std::string extension;
    if (required(read_text(dict, "extension", extension), "extension") != Read::Value) return false;
    image.extension = media_extension(std::move(extension));
    return true;
}

}  // namespace

std::optional<ImageSpec> convert_image_spec(PyObject* dict) {
    ImageSpec image;
    for (auto [key, field] : {std::pair{"from_col", &ImageSpec::from_col}, std::pair{"from_row", &ImageSpec::from_row},
                              std::pair{"to_col", &ImageSpec::to_col}, std::pair{"to_row", &ImageSpec::to_row}}) {
        if (required(read_count(dict, key, image.*field), key) != Read::Value) return std::nullopt;
    }
    if (!read_picture(dict, image)) return std::nullopt;
    return image;
}

}  // namespace corvane
