#include "lib/feature_lists_convert.h"

namespace corvane {

// Not converted yet: every dict is refused, which leaves it out of the sheet.
std::optional<ImageSpec> convert_image_spec(PyObject*) { return std::nullopt; }

}  // namespace corvane
