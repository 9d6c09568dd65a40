// write_sheet and write_sheets: the older interface, where a sheet is a dict
// of column name to a list of Python values.

#include "lib/entry_functions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/argument_binding.h"
#include "lib/argument_errors.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/left_out_warning.h"
#include "lib/legacy_convert.h"
#include "lib/native_exceptions.h"
#include "lib/sheet_dict_convert.h"
#include "lib/workbook_output.h"

namespace corvane {

namespace {

// Both entry functions run the same stages inside guard_native_exceptions: bind the raw arguments
// to slots, check each slot's type into an argument struct, convert the Python values into
// SheetJob records, and pass those to write_jobs_without_lock. Conversion has to be complete
// before that last stage, because reading Python values needs the interpreter lock. A stage that
// returns false or null ends the call at once, so the writer is not reached after a failed
// conversion.
constexpr std::array<const char*, 4> kSheetParams = {"columns", "filename", "sheet_name", "charts"};
constexpr std::array<const char*, 3> kSheetsParams = {"sheets_data", "filename", "num_threads"};

// The last number counts the leading required parameters: write_sheet tests bound[2] and bound[3]
// for null before using them, while write_sheets uses all three of its slots untested.
constexpr FunctionSignature kWriteSheet{"write_sheet", kSheetParams, 2};
constexpr FunctionSignature kWriteSheets{"write_sheets", kSheetsParams, 3};

// Arguments of write_sheet once their types are checked; the column lists
// and chart dicts are read by the pipeline.
struct LegacySheetArguments {
    PyRef columns;
    std::string file;
    std::optional<std::string> sheet_name;
    // Stays empty when the argument is omitted or None.
    std::vector<PyRef> charts;
};

// Arguments of write_sheets once their types are checked.
struct LegacySheetsArguments {
    std::vector<PyRef> sheets;
    std::string file;
    // The argument is required, so this initial value is replaced before the pipeline reads it.
    uint64_t num_threads = 0;
};

// The columns, then the charts; then the workbook without the lock.
PyObject* write_legacy_sheet(const LegacySheetArguments& call) {
    std::vector<SheetJob> jobs(1);
    SheetJob& job = jobs.front();
    job.name = call.sheet_name.value_or("Sheet1");
    // emplace() creates the column vector inside the job, so the cells are filled in place. The ||
    // keeps the order: charts are not looked at once a column has failed.
    if (!convert_legacy_columns(call.columns.get(), job.legacy_columns.emplace()) ||
        !convert_each(call.charts, convert_chart_spec, {}, "charts", job.options.charts)) {
        return nullptr;
    }
    return write_jobs_without_lock(jobs, 1, call.file);
}

// Every key a sheet dict of write_sheets may hold.
constexpr std::array<std::string_view, 2> kLegacySheetKeys = {"name", "columns"};

// One sheet dict: its "name" ("Sheet{position}" when absent or not a str),
// then its "columns".
bool convert_legacy_sheet_dict(PyObject* dict, size_t position, SheetJob& job) {
    // `position` counts from 1 but the place in messages counts from 0: position 3 gives
    // "sheets_data[2]", while its fallback name is "Sheet3".
    const std::string sheet = "sheets_data[" + std::to_string(position - 1) + "]";
    if (!warn_unknown_keys(dict, sheet, kLegacySheetKeys, "a sheet dict") ||
        !read_sheet_name_or_position(dict, position, sheet, job.name))
        return false;
    // An empty result alone is ambiguous; `failed` tells a lookup that raised from a key that is
    // absent, and only the latter gets the KeyError below.
    bool failed = false;
    PyRef columns = dict_value(dict, "columns", failed);
    if (failed) return false;
    if (!columns) {
        PyErr_SetString(PyExc_KeyError, "Missing 'columns' key");
        return false;
    }
    // This value came out of a sheet dict and has not passed through to_columns, so its type is
    // checked here.
    return check_mapping(columns.get()) &&
           convert_legacy_columns(columns.get(), job.legacy_columns.emplace());
}

PyObject* write_legacy_sheets(const LegacySheetsArguments& call) {
    std::vector<SheetJob> jobs(call.sheets.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!convert_legacy_sheet_dict(call.sheets[i].get(), i + 1, jobs[i])) return nullptr;
    return write_jobs_without_lock(jobs, call.num_threads, call.file);
}

bool to_columns(PyObject* value, PyRef& out) {
    if (!check_mapping(value)) return false;
    // The reference belongs to the caller, hence borrow and not steal.
    out = PyRef::borrow(value);
    return true;
}

}  // namespace

PyObject* write_sheet(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        // Uninitialised until bind_arguments succeeds, so no slot may be read before that.
        std::array<PyObject*, kSheetParams.size()> bound;
        if (!bind_arguments(kWriteSheet, args, nargs, kwnames, bound)) return nullptr;
        LegacySheetArguments call;
        // Arguments are checked in parameter order and the first failure wins. An omitted
        // sheet_name is skipped here, but an explicit None still goes to to_optional_text; for
        // charts both cases are skipped.
        if (!convert_argument("columns", [&] { return to_columns(bound[0], call.columns); }) ||
            !convert_argument("filename", [&] { return to_file_path(bound[1], call.file); }) ||
            (bound[2] && !convert_argument("sheet_name",
                                           [&] { return to_optional_text(bound[2], call.sheet_name); })) ||
            (bound[3] && bound[3] != Py_None &&
             !convert_argument("charts", [&] { return to_dict_list(bound[3], call.charts); }))) {
            return nullptr;
        }
        return write_legacy_sheet(call);
    });
}

PyObject* write_sheets(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        std::array<PyObject*, kSheetsParams.size()> bound;
        if (!bind_arguments(kWriteSheets, args, nargs, kwnames, bound)) return nullptr;
        LegacySheetsArguments call;
        // Only the list and its items' types are checked at this point, so a bad filename is
        // reported before a bad column inside a sheet.
        if (!convert_argument("sheets_data", [&] { return to_dict_list(bound[0], call.sheets); }) ||
            !convert_argument("filename", [&] { return to_file_path(bound[1], call.file); }) ||
            !convert_argument("num_threads", [&] { return to_count(bound[2], call.num_threads); })) {
            return nullptr;
        }
        return write_legacy_sheets(call);
    });
}

}  // namespace corvane
