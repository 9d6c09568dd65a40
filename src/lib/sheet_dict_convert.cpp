#include "lib/sheet_dict_convert.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/argument_errors.h"
#include "lib/arrow_import.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/left_out_warning.h"
#include "lib/sheet_options_convert.h"

namespace corvane {

namespace {

// Every key a sheet dict of either multi-sheet function may hold: its data,
// its name and the options of a one-sheet call.
constexpr std::array<std::string_view, kSheetOptionCount + 2> sheet_dict_keys() {
    std::array<std::string_view, kSheetOptionCount + 2> keys{"data", "name"};
    for (size_t i = 0; i < kSheetOptionCount; ++i) keys[i + 2] = kSheetOptionNames[i];
    return keys;
}
constexpr auto kSheetDictKeys = sheet_dict_keys();

// How write_sheets_arrow reads one option of a sheet dict; `sheet` names the
// dict in warnings ("arrow_sheets[0]").
using OptionReader = bool (*)(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet);

// The refusal pending as a warning that the key is ignored. None says
// nothing: it is how callers write "not given". False when the exception is
// no refusal, or the warning became an error.
bool warn_refused_key(std::string_view sheet, const char* key, PyObject* value, std::string_view outcome = {}) {
    std::string reason;
    if (!take_refusal(reason)) return false;
    if (value == Py_None) return true;
    if (!outcome.empty()) reason.append(outcome);
    return warn_key_ignored(sheet, key, reason);
}

// The refusal pending as a warning that one item of a list is left out.
bool warn_refused_item(std::string_view sheet, size_t index, size_t position) {
    std::string reason;
    return take_refusal(reason) &&
           warn_left_out(list_item_place(sheet, kSheetOptionNames[index], position), {}, reason);
}

// A value that does not convert is ignored: the option keeps its default.
bool ignored_when_refused(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet) {
    return convert_sheet_option(index, value, out) || warn_refused_key(sheet, kSheetOptionNames[index], value);
}

// Must be a dict; its entries convert as the argument's do, errors included.
bool dict_required(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view) {
    return check_mapping(value) && convert_sheet_option(index, value, out);
}

// Must be a dict; an entry whose key is not text is skipped (the widths
// themselves never fail: a value that is no width is dropped later).
bool column_widths_entries(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet) {
    if (!check_mapping(value)) return false;
    PyRef named = PyRef::steal(PyDict_New());
    if (!named) return false;
    const std::string where = std::string(sheet) + "['column_widths']";
    if (!for_each_mapping_item(value, [&](PyObject* key, PyObject* width) {
            if (PyUnicode_Check(key)) return PyDict_SetItem(named.get(), key, width) == 0;
            return warn_text(left_out_text(where, "key " + describe_value(key), "ignored", "not a str"));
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
bool lenient_tuple_list(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet) {
    if (!check_list_object(value)) return false;
    std::vector<Record> records;
    size_t position = 0;
    if (!for_each_list_item(value, [&](PyObject* item) {
            const size_t at = position++;
            Record record;
            if (!Convert(item, record)) return warn_refused_item(sheet, index, at);
            records.push_back(std::move(record));
            return true;
        })) {
        return false;
    }
    out.options.*Field = std::move(records);
    return true;
}

// The same for hyperlinks and formulas, whose texts share one buffer.
template <class View, CellTextList<View> SheetOptions::*Field,
          bool (*Append)(PyObject*, CellTextList<View>&)>
bool lenient_cell_texts(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet) {
    if (!check_list_object(value)) return false;
    CellTextList<View> list;
    size_t position = 0;
    if (!for_each_list_item(value, [&](PyObject* item) {
            const size_t at = position++;
            return Append(item, list) || warn_refused_item(sheet, index, at);
        }))
        return false;
    out.options.*Field = std::move(list);
    return true;
}

// Must be a list; an item that is not a dict is left out, the dicts are
// converted with the other feature lists once the sheet's options are read.
template <std::vector<PyRef> PendingSheetOptions::*Field>
bool lenient_dict_list(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view sheet) {
    if (!check_list_object(value)) return false;
    std::vector<PyRef> dicts;
    size_t position = 0;
    if (!for_each_list_item(value, [&](PyObject* item) {
            const size_t at = position++;
            if (PyDict_Check(item)) {
                dicts.push_back(PyRef::borrow(item));
                return true;
            }
            return warn_left_out(list_item_place(sheet, kSheetOptionNames[index], at), {},
                                 value_is_not(item, "a dict"));
        })) {
        return false;
    }
    out.*Field = std::move(dicts);
    return true;
}

// Read as the one-sheet functions read the option: a value that does not
// convert raises.
bool strict(size_t index, PyObject* value, PendingSheetOptions& out, std::string_view) {
    return convert_sheet_option(index, value, out);
}

// In the order of kSheetOptionNames.
constexpr std::array<OptionReader, kSheetOptionCount> kFileOptionReaders = {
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
    strict,                // header_content
};

// The options write_sheets_arrow_to_bytes has always read, in its order.
// The first group raises when the value does not convert; the second is
// ignored as a whole, with a warning, when any part of it does not.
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

// Read as a one-sheet call reads it, so that the bytes variant takes every
// option the file variant does.
constexpr bool read_first(size_t index) {
    for (size_t i : kBytesStrictOptions)
        if (i == index) return true;
    for (size_t i : kBytesLenientOptions)
        if (i == index) return true;
    return false;
}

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

bool convert_file_sheet_dict(PyObject* dict, std::string_view sheet, SheetJob& job) {
    if (!warn_unknown_keys(dict, sheet, kSheetDictKeys, "a sheet dict")) return false;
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
        if (value && !kFileOptionReaders[i](i, value.get(), pending, sheet)) return false;
    }
    return finish_sheet_options(std::move(pending), job.options, sheet);
}

bool read_sheet_name_or_position(PyObject* dict, size_t position, std::string_view sheet, std::string& name) {
    bool failed = false;
    PyRef value = dict_value(dict, "name", failed);
    if (failed) return false;
    if (value && PyUnicode_Check(value.get())) return to_text(value.get(), name);
    name = "Sheet" + std::to_string(position);
    if (!value || value.get() == Py_None) return true;
    return warn_key_ignored(sheet, "name", value_is_not(value.get(), "a str") + "; the sheet is named " + name);
}

bool convert_bytes_sheet_dict(PyObject* dict, size_t position, std::string_view sheet, SheetJob& job) {
    if (!warn_unknown_keys(dict, sheet, kSheetDictKeys, "a sheet dict")) return false;
    if (!read_sheet_name_or_position(dict, position, sheet, job.name)) return false;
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
        if (value && !convert_sheet_option(i, value.get(), pending) &&
            !warn_refused_key(sheet, kSheetOptionNames[i], value.get(), "; the option is left out as a whole"))
            return false;
    }
    for (size_t i = 0; i < kSheetOptionCount; ++i) {
        if (read_first(i)) continue;
        PyRef value = dict_value(dict, kSheetOptionNames[i], failed);
        if (failed) return false;
        if (value && !convert_sheet_option(i, value.get(), pending)) return false;
    }
    return finish_sheet_options(std::move(pending), job.options, sheet);
}

}  // namespace corvane
