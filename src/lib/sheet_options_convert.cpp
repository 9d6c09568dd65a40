/*
 * Turns the Python value of each sheet option into a field of SheetOptions, in two passes over one
 * PendingSheetOptions. In the first, an option's index picks its converter from kOptionConverters,
 * which writes a finished value into out.options or parks names, texts and owned references beside
 * it. convert_sheet_options runs that pass over a whole argument list, convert_sheet_option for a
 * single option. finish_sheet_options then consumes the pending record, turning parked widths,
 * formats and feature dicts into their final form. Every step returns false to stop the
 * conversion.
 */
#include "lib/sheet_options_convert.h"

#include <algorithm>

#include "core/argb_color.h"
#include "lib/argument_errors.h"
#include "lib/column_width_convert.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/left_out_warning.h"
#include "xml/number_format.h"

namespace corvane {

// The four items are start row, start column, end row and end column, so (0, 1, 2, 3) gives
// start_row 0, start_col 1, end_row 2, end_col 3. A refusal part way leaves the earlier fields of
// out already written, so callers must use the range only on true.
bool convert_merge_range(PyObject* item, CellRange& out) {
    // The shape check has to come first: PyTuple_GET_ITEM checks neither the type nor the bounds
    // of what it is given.
    return check_tuple(item, 4) && to_count(PyTuple_GET_ITEM(item, 0), out.start_row) &&
           to_count(PyTuple_GET_ITEM(item, 1), out.start_col) &&
           to_count(PyTuple_GET_ITEM(item, 2), out.end_row) &&
           to_count(PyTuple_GET_ITEM(item, 3), out.end_col);
}

// The texts are copied into the list while the tuple still holds them.
template <class View>
bool append_cell_text(PyObject* item, CellTextList<View>& list) {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string_view text;
    std::optional<std::string_view> second;
    // The chain stops at the first part that is refused, so the exception that part raised is the
    // one the caller sees, and no item is fetched before the tuple's length is known to be 4.
    if (!check_tuple(item, 4) || !to_count(PyTuple_GET_ITEM(item, 0), row) ||
        !to_count(PyTuple_GET_ITEM(item, 1), col) || !to_text_view(PyTuple_GET_ITEM(item, 2), text) ||
        !to_optional_text_view(PyTuple_GET_ITEM(item, 3), second)) {
        return false;
    }
    // Reached only when all four parts have converted, which is why a refused item leaves the list
    // unchanged.
    list.push_back(row, col, text, second);
    return true;
}

bool append_hyperlink(PyObject* item, CellTextList<Hyperlink>& list) { return append_cell_text(item, list); }
bool append_formula(PyObject* item, CellTextList<Formula>& list) { return append_cell_text(item, list); }

namespace {

using OptionConverter = bool (*)(PyObject*, PendingSheetOptions&);

// The field is a template argument, so each flag gets a plain function of its own that fits the
// converter table. None has no special case here, unlike in most of the other converters: it goes
// to to_flag like any other value.
template <bool SheetOptions::*Field>
bool flag_option(PyObject* value, PendingSheetOptions& out) {
    return to_flag(value, out.options.*Field);
}

template <uint64_t SheetOptions::*Field>
bool count_option(PyObject* value, PendingSheetOptions& out) {
    return to_count(value, out.options.*Field);
}

template <std::vector<PyRef> PendingSheetOptions::*Field>
bool dict_list_option(PyObject* value, PendingSheetOptions& out) {
    // None counts as "not given" and leaves the list untouched.
    if (value == Py_None) return true;
    return to_dict_list(value, out.*Field);
}

// The bytes of text of one (row, col, text, text or None) tuple; an item of
// another shape counts nothing here and is refused when converted.
size_t text_bytes_of(PyObject* item) {
    // Both tests guard the unchecked PyTuple_GET_ITEM below.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 4) return 0;
    size_t total = 0;
    // Items 2 and 3 are the texts. An absent second text is None, fails the str test and adds
    // nothing.
    for (Py_ssize_t k = 2; k < 4; ++k) {
        PyObject* text = PyTuple_GET_ITEM(item, k);
        if (!PyUnicode_Check(text)) continue;
        // A compact ASCII str takes one UTF-8 byte per character, so its length is already the
        // byte count and nothing has to be encoded.
        if (PyUnicode_IS_COMPACT_ASCII(text)) {
            total += static_cast<size_t>(PyUnicode_GET_LENGTH(text));
            continue;
        }
        Py_ssize_t size = 0;
        // The encoding can fail, for instance on a lone surrogate, and then leaves an exception
        // set. It must not stay pending, since this function only estimates.
        if (PyUnicode_AsUTF8AndSize(text, &size))
            total += static_cast<size_t>(size);
        else
            PyErr_Clear();  // reported by the conversion itself
    }
    return total;
}

// About the bytes of text of a list of such tuples, from a few items spread
// over it and a quarter to spare. Reading every item for the exact count
// would visit each of them twice, and the first visit is the slow one; a
// list whose texts are longer than the sample promised grows once or twice.
size_t estimated_text_bytes(PyObject* list) {
    constexpr Py_ssize_t kSamples = 64;
    constexpr size_t kMostReserved = size_t{1} << 30;
    const Py_ssize_t n = PyList_GET_SIZE(list);
    // A list of up to 64 items is read whole; a longer one gives 64 samples.
    const Py_ssize_t samples = std::min(n, kSamples);
    size_t sampled = 0;
    for (Py_ssize_t s = 0; s < samples; ++s) {
        // The indices are spread evenly by integer division: with n = 1000 and 64 samples, s = 1
        // reads item 15 and s = 63 reads item 984. With samples equal to n the index is simply s.
        // PySequence_GetItem checks the bounds and returns a new reference, so a list that shrank
        // since n was read gives an error here and not a stale pointer.
        PyRef item = PyRef::steal(PySequence_GetItem(list, s * n / samples));
        if (!item) {  // the list is shorter now: the conversion will see
            PyErr_Clear();
            return sampled;
        }
        sampled += text_bytes_of(item.get());
    }
    // The sum is exact here, so no spare is added. An empty list also leaves by this way with 0,
    // which keeps the division below from dividing by zero.
    if (samples == n) return sampled;
    // For example, 1280 bytes in 64 samples of a 1000-item list give 20 bytes an item, 20000 in
    // all and 25000 with the spare. The sum is done in doubles so that a huge list cannot wrap it,
    // and the result is capped at 1 GiB before it is cast back.
    const double estimate = static_cast<double>(sampled) / static_cast<double>(samples) *
                            static_cast<double>(n) * 1.25;
    return estimate < static_cast<double>(kMostReserved) ? static_cast<size_t>(estimate) : kMostReserved;
}

// (row, col, text, text or None): hyperlinks and formulas.
template <class View>
bool cell_texts_option(PyObject* value, CellTextList<View>& list) {
    if (value == Py_None) return true;
    // Room for every entry and every text at once: such a list may run to a
    // row per data row, and growing it step by step would copy it again.
    if (PyList_Check(value))
        list.reserve(static_cast<size_t>(PyList_GET_SIZE(value)), estimated_text_bytes(value));
    // Entries go straight into the target list, so those before a refused item stay in it.
    return for_each_list_item(value, [&](PyObject* item) { return append_cell_text(item, list); });
}

bool column_widths_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    // Collected aside and moved into out only when every key has converted, so a refusal leaves
    // out as it was. Each width is held by a reference of its own, because it is not converted
    // until the second pass, after this iteration is over.
    std::vector<std::pair<std::string, PyRef>> widths;
    if (!for_each_mapping_item(value, [&](PyObject* key, PyObject* width) {
            std::string name;
            if (!to_text(key, name)) return false;
            widths.emplace_back(std::move(name), PyRef::borrow(width));
            return true;
        })) {
        return false;
    }
    // An empty dict still sets the optional, to an empty vector, while None leaves it unset.
    // convert_column_widths carries that difference on into SheetOptions.
    out.column_widths = std::move(widths);
    return true;
}

bool column_formats_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    std::vector<std::pair<std::string, std::string>> formats;
    if (!for_each_mapping_item(value, [&](PyObject* key, PyObject* format) {
            std::string name;
            std::string text;
            // Both texts are copied out here, so formats need no Python reference in the second
            // pass.
            if (!to_text(key, name) || !to_text(format, text)) return false;
            formats.emplace_back(std::move(name), std::move(text));
            return true;
        })) {
        return false;
    }
    out.column_formats = std::move(formats);
    return true;
}

bool merge_cells_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    return for_each_list_item(value, [&](PyObject* item) {
        CellRange range;
        if (!convert_merge_range(item, range)) return false;
        // Added directly to the final list: ranges before a refused item remain.
        out.options.merge_cells.push_back(range);
        return true;
    });
}

bool hyperlinks_option(PyObject* value, PendingSheetOptions& out) {
    return cell_texts_option(value, out.options.hyperlinks);
}

bool row_heights_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    return for_each_mapping_item(value, [&](PyObject* key, PyObject* height) {
        uint64_t row = 0;
        double points = 0.0;
        if (!to_count(key, row) || !to_number(height, points)) return false;
        // Two keys that convert to the same row leave only the later height. Rows stored before a
        // refused entry stay.
        out.options.row_heights[row] = points;
        return true;
    });
}

bool formulas_option(PyObject* value, PendingSheetOptions& out) {
    return cell_texts_option(value, out.options.formulas);
}

bool zoom_scale_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    // Converted into a local first, so a refused value does not disturb the zoom already in the
    // options.
    uint16_t zoom = 0;
    if (!to_small_count(value, zoom)) return false;
    out.options.zoom_scale = zoom;
    return true;
}

// Stored as the file format writes colours; a text that is no colour would
// give a file readers refuse.
bool tab_color_option(PyObject* value, PendingSheetOptions& out) {
    std::optional<std::string> text;
    if (!to_optional_text(value, text)) return false;
    // No text means no colour was asked for, and tab_color is left alone.
    if (!text) return true;
    std::optional<std::string> argb = normalize_argb(*text);
    if (!argb) {
        raise_validation_error(invalid_color_message("tab_color", *text));
        return false;
    }
    out.options.tab_color = std::move(argb);
    return true;
}

bool default_row_height_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    double height = 0.0;
    if (!to_number(value, height)) return false;
    out.options.default_row_height = height;
    return true;
}

template <std::unordered_set<uint64_t> SheetOptions::*Field>
bool index_set_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    // Gathered aside, then swapped in whole, so a refused item changes nothing. Repeated indices
    // collapse: [2, 2, 5] gives a set of two.
    std::unordered_set<uint64_t> indices;
    if (!for_each_list_item(value, [&](PyObject* item) {
            uint64_t index = 0;
            if (!to_count(item, index)) return false;
            indices.insert(index);
            return true;
        })) {
        return false;
    }
    out.options.*Field = std::move(indices);
    return true;
}

bool header_content_option(PyObject* value, PendingSheetOptions& out) {
    if (value == Py_None) return true;
    return for_each_list_item(value, [&](PyObject* item) {
        HeaderContent content;
        if (!check_tuple(item, 3) || !to_count(PyTuple_GET_ITEM(item, 0), content.row) ||
            !to_count(PyTuple_GET_ITEM(item, 1), content.col) ||
            !to_text(PyTuple_GET_ITEM(item, 2), content.text)) {
            return false;
        }
        out.options.header_content.push_back(std::move(content));
        return true;
    });
}

// Same order as kSheetOptionNames.
constexpr std::array<OptionConverter, kSheetOptionCount> kOptionConverters = {
    flag_option<&SheetOptions::auto_filter>,
    count_option<&SheetOptions::freeze_rows>,
    count_option<&SheetOptions::freeze_cols>,
    flag_option<&SheetOptions::auto_width>,
    flag_option<&SheetOptions::styled_headers>,
    flag_option<&SheetOptions::write_header_row>,
    column_widths_option,
    column_formats_option,
    merge_cells_option,
    dict_list_option<&PendingSheetOptions::data_validations>,
    hyperlinks_option,
    row_heights_option,
    dict_list_option<&PendingSheetOptions::cell_styles>,
    formulas_option,
    dict_list_option<&PendingSheetOptions::conditional_formats>,
    dict_list_option<&PendingSheetOptions::tables>,
    dict_list_option<&PendingSheetOptions::charts>,
    dict_list_option<&PendingSheetOptions::images>,
    flag_option<&SheetOptions::gridlines_visible>,
    zoom_scale_option,
    tab_color_option,
    default_row_height_option,
    index_set_option<&SheetOptions::hidden_columns>,
    index_set_option<&SheetOptions::hidden_rows>,
    flag_option<&SheetOptions::right_to_left>,
    count_option<&SheetOptions::data_start_row>,
    header_content_option,
};

// A value that is no width keeps the stand-in it always had (or leaves its
// column without an entry), and the caller hears of it; None alone is taken
// as "no width" without a word.
bool convert_column_widths(const std::optional<std::vector<std::pair<std::string, PyRef>>>& values,
                           std::optional<std::unordered_map<std::string, ColumnWidth>>& out) {
    // Cleared first, so that widths that were never given end as an unset optional and not as an
    // empty map.
    out.reset();
    if (!values) return true;
    std::unordered_map<std::string, ColumnWidth> widths;
    for (const auto& [name, value] : *values) {
        bool stand_in = false;
        std::optional<ColumnWidth> width = convert_column_width(value.get(), &stand_in);
        const std::string what = "the width of column " + echo(name);
        if (!width) {
            const std::string type = Py_TYPE(value.get())->tp_name;
            if (value.get() != Py_None &&
                !warn_left_out("column_widths", what, "a value of type '" + type + "' is no width"))
                return false;
            continue;
        }
        if (stand_in && !warn_option("column_widths", what,
                                     width->kind == ColumnWidth::Kind::Pixels
                                         ? "does not read as a number of pixels: 50 pixels are used"
                                         : "does not read as a number: 8.43 characters are used"))
            return false;
        widths[name] = *width;
    }
    out = std::move(widths);
    return true;
}

// An empty text names no format: its column is left without one, and the
// caller hears of it.
bool convert_column_formats(const std::vector<std::pair<std::string, std::string>>& texts,
                            std::unordered_map<std::string, NumberFormat>& out) {
    out.clear();
    for (const auto& [name, text] : texts) {
        // On false, formats accepted earlier in the loop are already in out, so the result is to
        // be used only when the whole call succeeds.
        if (std::optional<NumberFormat> format = parse_number_format(text))
            out.insert_or_assign(name, std::move(*format));
        else if (!warn_left_out("column_formats", "the format of column " + echo(name),
                                "an empty text names no format"))
            return false;
    }
    return true;
}

}  // namespace

bool convert_sheet_options(std::span<PyObject* const, kSheetOptionCount> values,
                           PendingSheetOptions& out) {
    for (size_t i = 0; i < kSheetOptionCount; ++i) {
        PyObject* value = values[i];
        // Null is skipped, but None is not: it reaches the converter, which decides what it means
        // for that option.
        if (!value) continue;
        if (!convert_argument(kSheetOptionNames[i], [&] { return kOptionConverters[i](value, out); })) {
            return false;
        }
    }
    return true;
}

bool convert_sheet_option(size_t index, PyObject* value, PendingSheetOptions& out) {
    // at() checks the index: one of 27 or more throws std::out_of_range, a C++ exception and not a
    // Python one.
    return kOptionConverters.at(index)(value, out);
}

// Taken by value so that the parked references die with the parameter. Releasing them touches
// reference counts, so the interpreter lock must be held until the call is over.
bool finish_sheet_options(PendingSheetOptions pending, SheetOptions& options, std::string_view sheet) {
    // Moves only the finished part; the parked members beside it are still intact and are read
    // below. It replaces whatever options held before, so it must precede the steps that fill in
    // the remaining fields.
    options = std::move(pending.options);
    if (!convert_column_widths(pending.column_widths, options.column_widths) ||
        !convert_column_formats(pending.column_formats, options.column_formats))
        return false;
    // The lists convert in this fixed order and the chain stops at the first false, leaving
    // options partly filled. The sheet and option names are passed along for the messages.
    return convert_each(pending.data_validations, convert_validation_rule, sheet, "data_validations",
                        options.data_validations) &&
           convert_each(pending.cell_styles, convert_cell_style_entry, sheet, "cell_styles", options.cell_styles) &&
           convert_each(pending.conditional_formats, convert_conditional_rule, sheet, "conditional_formats",
                        options.conditional_formats) &&
           convert_each(pending.tables, convert_table_spec, sheet, "tables", options.tables) &&
           convert_each(pending.charts, convert_chart_spec, sheet, "charts", options.charts) &&
           convert_each(pending.images, convert_image_spec, sheet, "images", options.images);
}

}  // namespace corvane
