#pragma once
// The six feature lists of a sheet (data_validations, cell_styles,
// conditional_formats, tables, charts, images): the caller's dicts turned into
// records, one converter per feature in a file of its own. They run with the
// interpreter lock held.
//
// Every converter returns the record, or nothing. Nothing without a pending
// exception means the dict is refused and left out of the sheet, with the
// reason recorded in `item` and said in one warning; nothing with a pending
// exception (a missing required key, a colour that is no colour, a warning
// the filters made an error) ends the call before anything is written. Keys
// the converter does not know, and values it ignores or replaces, warn as
// they are read.

#include "lib/py_ref.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/feature_specs.h"
#include "core/style_spec.h"
#include "lib/left_out_warning.h"

namespace corvane {

std::optional<ValidationRule> convert_validation_rule(PyObject* dict, ListItem& item);
std::optional<CellStyleEntry> convert_cell_style_entry(PyObject* dict, ListItem& item);
std::optional<ConditionalRule> convert_conditional_rule(PyObject* dict, ListItem& item);
std::optional<TableSpec> convert_table_spec(PyObject* dict, ListItem& item);
std::optional<ChartSpec> convert_chart_spec(PyObject* dict, ListItem& item);
std::optional<ImageSpec> convert_image_spec(PyObject* dict, ListItem& item);

// Every dict of a list in order, keeping those that convert and warning for
// each that does not. False with the exception set when a converter raised.
template <class Record>
bool convert_each(const std::vector<PyRef>& dicts, std::optional<Record> (*convert)(PyObject*, ListItem&),
                  std::string_view sheet, std::string_view option, std::vector<Record>& records) {
    records.clear();
    records.reserve(dicts.size());
    for (size_t i = 0; i < dicts.size(); ++i) {
        ListItem item(list_item_place(sheet, option, i));
        if (std::optional<Record> record = convert(dicts[i].get(), item))
            records.push_back(std::move(*record));
        else if (PyErr_Occurred() || !item.warn_left_out())
            return false;
    }
    return true;
}

}  // namespace corvane
