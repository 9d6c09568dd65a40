#include "core/image_extension.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/image_file.h"

namespace corvane {

namespace {

// The picture's bytes and extension: from the file at "path" when that key
// is there, else from "data" and "extension". False without an exception
// leaves the picture out.
bool read_picture(PyObject* dict, ImageSpec& image) {
    std::string path;
    const Read path_read = read_file_path(dict, "path", path);
    if (path_read == Read::Value) {
        Result<ImageFile> file = read_image_file(path);
        if (!file) return false;  // unreadable: left out, unless the read raised
        image.data = std::move(file->data);
        image.extension = std::move(file->extension);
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
