#pragma once
// The six feature lists of a sheet (data_validations, cell_styles,
// conditional_formats, tables, charts, images): the caller's dicts turned into
// records. A dict that does not convert is left out without a message, so
// none of these raises; they run with the interpreter lock held.

#include "lib/py_ref.h"

#include <optional>
#include <vector>

#include "core/feature_specs.h"
#include "core/style_spec.h"

namespace corvane {

// One dict each; nothing when the dict is refused.
std::optional<ValidationRule> convert_validation_rule(PyObject* dict);
std::optional<CellStyleEntry> convert_cell_style_entry(PyObject* dict);
std::optional<ConditionalRule> convert_conditional_rule(PyObject* dict);
std::optional<TableSpec> convert_table_spec(PyObject* dict);
std::optional<ChartSpec> convert_chart_spec(PyObject* dict);
std::optional<ImageSpec> convert_image_spec(PyObject* dict);

// Every dict of a list in order, keeping those that convert.
template <class Record>
std::vector<Record> convert_each(const std::vector<PyRef>& dicts,
                                 std::optional<Record> (*convert)(PyObject*)) {
    std::vector<Record> records;
    records.reserve(dicts.size());
    for (const PyRef& dict : dicts) {
        if (std::optional<Record> record = convert(dict.get())) records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace corvane
