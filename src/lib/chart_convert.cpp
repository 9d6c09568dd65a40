#include "lib/feature_lists_convert.h"

namespace corvane {

// Not converted yet: every dict is refused, which leaves it out of the sheet.
std::optional<ChartSpec> convert_chart_spec(PyObject*) { return std::nullopt; }

}  // namespace corvane
