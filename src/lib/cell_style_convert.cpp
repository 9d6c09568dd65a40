#include "lib/feature_lists_convert.h"

namespace corvane {

// Not converted yet: every dict is refused, which leaves it out of the sheet.
std::optional<CellStyleEntry> convert_cell_style_entry(PyObject*) { return std::nullopt; }

}  // namespace corvane
