#include <array>
#include <string_view>

#include "core/image_extension.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/image_file.h"
#include "lib/left_out_warning.h"
#include "writer/picture_files.h"

namespace corvane {

namespace {

// Every key a picture dict may hold.
constexpr std::array<std::string_view, 7> kImageKeys = {"from_col", "from_row", "to_col",   "to_row",
                                                        "path",     "data",     "extension"};

bool refused(Read r, PyObject* dict, const char* key, std::string_view expected, ListItem& item) {
    if (r == Read::Refused) item.refuse_value(dict, key, key, expected);
    return r != Read::Value;
}

// A path as a message can carry it: a NUL would end the text.
std::string shown_path(std::string path) {
    for (size_t at = 0; (at = path.find('\0', at)) != std::string::npos;) path.replace(at, 1, "\\0");
    return path;
}

// The picture's bytes and extension: from the file at "path" when that key
// is there (read once the lock is released), else from "data" and
// "extension". False without an exception leaves the picture out.
bool read_picture(PyObject* dict, ImageSpec& image, ListItem& item) {
    std::string path;
    const Read path_read = read_file_path(dict, "path", path);
    if (path_read == Read::Value) {
        for (const char* key : {"data", "extension"}) {
            bool failed = false;
            PyRef value = dict_value(dict, key, failed);
            if (failed || (value && !warn_key_ignored(item.where(), key, "the picture is read from path")))
                return false;
        }
        // Checked now, so that what cannot be read is said before anything
        // is written, and a warning turned into an error stops the call.
        if (auto refusal = picture_file_refusal(path))
            return item.refuse("path " + echo(shown_path(path)) + ": " + *refusal);
        if (!image_file_extension(path, image.extension)) return false;
        image.path = std::move(path);
        return true;
    }
    if (path_read != Read::Absent) return !refused(path_read, dict, "path", "a str, bytes or os.PathLike", item);
    const Read data = read_bytes(dict, "data", image.data);
    if (data == Read::Absent) return item.refuse("neither path nor data is given");
    if (refused(data, dict, "data", "bytes, or a list of ints from 0 to 255", item)) return false;
    std::string extension;
    if (refused(required(read_text(dict, "extension", extension), "extension"), dict, "extension", "a str", item))
        return false;
    image.extension = media_extension(std::move(extension));
    return true;
}

}  // namespace

std::optional<ImageSpec> convert_image_spec(PyObject* dict, ListItem& item) {
    if (!warn_unknown_keys(dict, item.where(), kImageKeys, "an image")) return std::nullopt;
    ImageSpec image;
    for (auto [key, field] : {std::pair{"from_col", &ImageSpec::from_col}, std::pair{"from_row", &ImageSpec::from_row},
                              std::pair{"to_col", &ImageSpec::to_col}, std::pair{"to_row", &ImageSpec::to_row}}) {
        if (refused(required(read_count(dict, key, image.*field), key), dict, key, "a non-negative int", item))
            return std::nullopt;
    }
    if (!read_picture(dict, image, item)) return std::nullopt;
    return image;
}

}  // namespace corvane
