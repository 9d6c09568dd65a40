#include "lib/sheet_dict_convert.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "lib/argument_errors.h"
#include "lib/arrow_import.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/sheet_options_convert.h"

namespace corvane {

namespace {

// How write_sheets_arrow reads one option of a sheet dict.
using OptionReader = bool (*)(size_t index, PyObject* value, PendingSheetOptions& out);

// A value that does not convert is ignored: the option keeps its default.
bool ignored_when_refused(size_t index, PyObject* value, PendingSheetOptions& out) {
    return convert_sheet_option(index, value, out) || clear_refusal();
}

// Must be a dict; its entries convert as the argument's do, errors included.
bool dict_required(size_t index, PyObject* value, PendingSheetOptions& out) {
    return check_mapping(value) && convert_sheet_option(index, value, out);
}

// Must be a dict; an entry whose key is not text is skipped (the widths
// themselves never fail: a value that is no width is dropped later).
bool column_widths_entries(size_t index, PyObject* value, PendingSheetOptions& out) {
    if (!check_mapping(value)) return false;
    PyRef named = PyRef::steal(PyDict_New());
    if (!named) return false;
    if (!for_each_mapping_item(value, [&](PyObject* key, PyObject* width) {
            return !PyUnicode_Check(key) || PyDict_SetItem(named.get(), key, width) == 0;
        })) {
        return false;
    }
    return convert_sheet_option(index, named.get(), out);
}

bool check_list_object(PyObject* value) {
    if (PyList_Check(value)) return true;
    raise_type_mismatch(value, "list");
    return false;
}

// Must be a list; an item that does not convert is left out.
template <class Record, std::vector<Record> SheetOptions::*Field, bool (*Convert)(PyObject*, Record&)>
bool lenient_tuple_list(size_t, PyObject* value, PendingSheetOptions& out) {
    if (!check_list_object(value)) return false;
    std::vector<Record> records;
    if (!for_each_list_item(value, [&](PyObject* item) {
            Record record;
            if (Convert(item, record)) {
                records.push_back(std::move(record));
                return true;
            }
            return clear_refusal();
        })) {
        return false;
    }
    out.options.*Field = std::move(records);
    return true;
}

// The same for hyperlinks and formulas, whose texts share one buffer.
template <class View, CellTextList<View> SheetOptions::*Field,
          bool (*Append)(PyObject*, CellTextList<View>&)>
bool lenient_cell_texts(size_t, PyObject* value, PendingSheetOptions& out) {
    if (!check_list_object(value)) return false;
    CellTextList<View> list;
    if (!for_each_list_item(value, [&](PyObject* item) { return Append(item, list) || clear_refusal(); }))
        return false;
    out.options.*Field = std::move(list);
    return true;
}

// Must be a list; an item that is not a dict is left out, the dicts are
// converted with the other feature lists once the sheet's options are read.
template <std::vector<PyRef> PendingSheetOptions::*Field>
bool lenient_dict_list(size_t, PyObject* value, PendingSheetOptions& out) {
    if (!check_list_object(value)) return false;
    std::vector<PyRef> dicts;
    if (!for_each_list_item(value, [&](PyObject* item) {
            if (PyDict_Check(item)) dicts.push_back(PyRef::borrow(item));
            return true;
        })) {
        return false;
    }
    out.*Field = std::move(dicts);
    return true;
}

// In the order of kSheetOptionNames; header_content is not read.
constexpr std::array<OptionReader, kSheetOptionCount - 1> kFileOptionReaders = {
    ignored_when_refused,  // auto_filter
    ignored_when_refused,  // freeze_rows
    ignored_when_refused,  // freeze_cols
    ignored_when_refused,  // auto_width
    ignored_when_refused,  // styled_headers
    ignored_when_refused,  // write_header_row
    column_widths_entries,
    dict_required,  // column_formats
    lenient_tuple_list<CellRange, &SheetOptions::merge_cells, convert_merge_range>,
    lenient_dict_list<&PendingSheetOptions::data_validations>,
    lenient_cell_texts<Hyperlink, &SheetOptions::hyperlinks, append_hyperlink>,
    dict_required,  // row_heights
    lenient_dict_list<&PendingSheetOptions::cell_styles>,
    lenient_cell_texts<Formula, &SheetOptions::formulas, append_formula>,
    lenient_dict_list<&PendingSheetOptions::conditional_formats>,
    lenient_dict_list<&PendingSheetOptions::tables>,
    lenient_dict_list<&PendingSheetOptions::charts>,
    lenient_dict_list<&PendingSheetOptions::images>,
    ignored_when_refused,  // gridlines_visible
    ignored_when_refused,  // zoom_scale
    ignored_when_refused,  // tab_color
    ignored_when_refused,  // default_row_height
    ignored_when_refused,  // hidden_columns
    ignored_when_refused,  // hidden_rows
    ignored_when_refused,  // right_to_left
    ignored_when_refused,  // data_start_row
};
static_assert(sheet_option_index("header_content") == kFileOptionReaders.size());

// The options write_sheets_arrow_to_bytes reads, in its order. The first
// group raises when the value does not convert; the second is ignored as a
// whole when any part of it does not.
constexpr std::array<size_t, 7> kBytesStrictOptions = {
    sheet_option_index("auto_filter"),    sheet_option_index("freeze_rows"),
    sheet_option_index("freeze_cols"),    sheet_option_index("auto_width"),
    sheet_option_index("styled_headers"), sheet_option_index("write_header_row"),
    sheet_option_index("data_start_row"),
};
constexpr std::array<size_t, 2> kBytesLenientOptions = {
    sheet_option_index("column_widths"),
    sheet_option_index("column_formats"),
};

void raise_missing_key(const char* message) { PyErr_SetString(PyExc_KeyError, message); }

// The value of a key that must be there, as a new reference; null with the
// KeyError `missing` set when it is not.
PyRef required_value(PyObject* dict, const char* key, const char* missing) {
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    if (!value && !failed) raise_missing_key(missing);
    return value;
}

}  // namespace

bool convert_file_sheet_dict(PyObject* dict, SheetJob& job) {
    PyRef data = required_value(dict, "data", "Missing 'data' key");
    if (!data) return false;
    PyRef name = required_value(dict, "name", "Missing 'name' key");
    if (!name || !to_text(name.get(), job.name)) return false;
    if (!import_arrow_data(data.get(), job.data)) return false;
    PendingSheetOptions pending;
    for (size_t i = 0; i < kFileOptionReaders.size(); ++i) {
        bool failed = false;
        PyRef value = dict_value(dict, kSheetOptionNames[i], failed);
        if (failed) return false;
        if (value && !kFileOptionReaders[i](i, value.get(), pending)) return false;
    }
    return finish_sheet_options(std::move(pending), job.options);
}

bool read_sheet_name_or_position(PyObject* dict, size_t position, std::string& name) {
    bool failed = false;
    PyRef value = dict_value(dict, "name", failed);
    if (failed) return false;
    if (value && PyUnicode_Check(value.get())) return to_text(value.get(), name);
    name = "Sheet" + std::to_string(position);
    return true;
}

bool convert_bytes_sheet_dict(PyObject* dict, size_t position, SheetJob& job) {
    if (!read_sheet_name_or_position(dict, position, job.name)) return false;
    bool failed = false;
    PyRef data = required_value(dict, "data", "Missing 'data' key");
    if (!data || !import_arrow_data(data.get(), job.data)) return false;
    PendingSheetOptions pending;
    for (size_t i : kBytesStrictOptions) {
        PyRef value = dict_value(dict, kSheetOptionNames[i], failed);
        if (failed) return false;
        if (value && !convert_sheet_option(i, value.get(), pending)) return false;
    }
    for (size_t i : kBytesLenientOptions) {
        PyRef value = dict_value(dict, kSheetOptionNames[i], failed);
        if (failed) return false;
        if (value && !convert_sheet_option(i, value.get(), pending) && !clear_refusal()) return false;
    }
    return finish_sheet_options(std::move(pending), job.options);
}

}  // namespace corvane
