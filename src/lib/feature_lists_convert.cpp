#include "lib/feature_lists_convert.h"

namespace corvane {

// The writers for these features do not exist yet; until each one lands, its
// entries are refused here, which leaves them out of the sheet exactly as a
// dict that does not convert would be.

std::optional<ValidationRule> convert_validation_rule(PyObject*) { return std::nullopt; }

std::optional<CellStyleEntry> convert_cell_style_entry(PyObject*) { return std::nullopt; }

std::optional<ConditionalRule> convert_conditional_rule(PyObject*) { return std::nullopt; }

std::optional<TableSpec> convert_table_spec(PyObject*) { return std::nullopt; }

std::optional<ChartSpec> convert_chart_spec(PyObject*) { return std::nullopt; }

std::optional<ImageSpec> convert_image_spec(PyObject*) { return std::nullopt; }

}  // namespace corvane
