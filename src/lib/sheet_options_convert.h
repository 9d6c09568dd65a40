#pragma once
// The 27 per-sheet options, converted in two stages while the interpreter lock
// is held: types are checked with the other arguments, before any Arrow data
// is read; column widths, column formats and the feature lists become records
// only once the data has been imported.

#include "lib/py_ref.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sheet_options.h"

namespace corvane {

inline constexpr size_t kSheetOptionCount = 27;

// Parameter order of the options, after sheet_name.
inline constexpr std::array<const char*, kSheetOptionCount> kSheetOptionNames = {
    "auto_filter",      "freeze_rows",         "freeze_cols",    "auto_width",
    "styled_headers",   "write_header_row",    "column_widths",  "column_formats",
    "merge_cells",      "data_validations",    "hyperlinks",     "row_heights",
    "cell_styles",      "formulas",            "conditional_formats", "tables",
    "charts",           "images",              "gridlines_visible", "zoom_scale",
    "tab_color",        "default_row_height",  "hidden_columns", "hidden_rows",
    "right_to_left",    "data_start_row",      "header_content",
};

// Options after the first stage: everything already final in `options`,
// except what still needs the Python objects it was given as.
struct PendingSheetOptions {
    SheetOptions options;
    std::optional<std::vector<std::pair<std::string, PyRef>>> column_widths;
    std::vector<std::pair<std::string, std::string>> column_formats;
    std::vector<PyRef> data_validations;
    std::vector<PyRef> cell_styles;
    std::vector<PyRef> conditional_formats;
    std::vector<PyRef> tables;
    std::vector<PyRef> charts;
    std::vector<PyRef> images;
};

// Where an option sits in kSheetOptionNames.
constexpr size_t sheet_option_index(std::string_view name) {
    for (size_t i = 0; i < kSheetOptionCount; ++i)
        if (std::string_view(kSheetOptionNames[i]) == name) return i;
    throw "not a sheet option";  // only reachable in a constant expression, which then fails to compile
}

// First stage, in parameter order; a null value is an option not given. Stops
// at the first refused option with its exception set (a TypeError names it).
bool convert_sheet_options(std::span<PyObject* const, kSheetOptionCount> values,
                           PendingSheetOptions& out);

// The first stage of the option at `index` of kSheetOptionNames alone, with
// the conversion's own exception (no option name added). A refused value
// leaves `out` as it was, except for the lists of tuples and row_heights,
// which keep what they converted before the refused item.
bool convert_sheet_option(size_t index, PyObject* value, PendingSheetOptions& out);

// One item of merge_cells. False with the exception set.
bool convert_merge_range(PyObject* item, CellRange& out);
// One item of hyperlinks or formulas, (row, col, text, text or None), appended
// to the list. False with the exception set and the list as it was.
bool append_hyperlink(PyObject* item, CellTextList<Hyperlink>& list);
bool append_formula(PyObject* item, CellTextList<Formula>& list);

// Second stage: the remaining values become records and every Python
// reference is dropped, so the result can cross to a thread without the lock.
// Feature dicts that do not convert are left out with a warning; false with
// the exception set only for what must end the call (a missing required key,
// a colour that is no colour, a warning made an error). `sheet` names the
// sheet dict in messages ("sheets_data[1]"), empty for a one-sheet call.
bool finish_sheet_options(PendingSheetOptions pending, SheetOptions& options, std::string_view sheet = {});

}  // namespace corvane
