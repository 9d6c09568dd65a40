#pragma once
// The six feature lists of a sheet (data_validations, cell_styles,
// conditional_formats, tables, charts, images): the caller's dicts turned into
// records, one converter per feature in a file of its own. They run with the
// interpreter lock held.
//
// Every converter returns the record, or nothing. Nothing without a pending
// exception means the dict is refused and left out of the sheet without a
// message; nothing with a pending exception (a missing required key, a
// colour that is no colour) ends the call before anything is written.

#include "lib/py_ref.h"

#include <optional>
#include <vector>

#include "core/feature_specs.h"
#include "core/style_spec.h"

namespace corvane {

std::optional<ValidationRule> convert_validation_rule(PyObject* dict);
std::optional<CellStyleEntry> convert_cell_style_entry(PyObject* dict);
std::optional<ConditionalRule> convert_conditional_rule(PyObject* dict);
std::optional<TableSpec> convert_table_spec(PyObject* dict);
std::optional<ChartSpec> convert_chart_spec(PyObject* dict);
std::optional<ImageSpec> convert_image_spec(PyObject* dict);

// Every dict of a list in order, keeping those that convert. False with the
// exception set when a converter raised.
template <class Record>
bool convert_each(const std::vector<PyRef>& dicts, std::optional<Record> (*convert)(PyObject*),
                  std::vector<Record>& records) {
    records.clear();
    records.reserve(dicts.size());
    for (const PyRef& dict : dicts) {
        if (std::optional<Record> record = convert(dict.get()))
            records.push_back(std::move(*record));
        else if (PyErr_Occurred())
            return false;
    }
    return true;
}

}  // namespace corvane
