/*
 * Refuses sheets that cannot be written as a workbook should be, and hands back the planned layout
 * of each sheet once all have passed. check_sheets drives the rest: a first pass over the jobs
 * tests names, data, positions, sizes and texts, which need no layout, and a second pass plans
 * each layout and tests tables, filter and merges against it. The table names of all sheets are
 * compared last. The checks only read the jobs and stop at the first problem, so the order of the
 * calls decides which of several problems is reported. Positions pass through a few shared grid
 * helpers, which keeps their wording alike.
 */
#include "writer/sheet_checks.h"
#include "core/caller_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "writer/table_names.h"
#include "writer/sheet_layout_plan.h"
#include "xml/chart_series.h"
#include "xml/legacy_worksheet_xml.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Written by hand because std::to_string takes no 128-bit integer. Digits come off the low end and
// go in front: 120 grows as "0", "20", "120". Zero needs its own answer, since the loop would not
// run and the text would stay empty.
std::string row_text(unsigned __int128 row) {
    if (row == 0) return "0";
    std::string text;
    for (; row > 0; row /= 10) text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(row % 10)));
    return text;
}

// Calls `each(option, i, row, col)` for every cell that cell_styles,
// formulas and hyperlinks name, i counting the option's items from 0.
template <class Each>
void for_each_named_cell(const SheetOptions& o, Each&& each) {
    // The order of the three loops is the order in which check_sheet_grid meets the cells, so it
    // decides which option is named when several lie outside.
    for (size_t i = 0; i < o.cell_styles.size(); ++i)
        each("cell_styles", i, o.cell_styles[i].row, o.cell_styles[i].col);
    for (size_t i = 0; i < o.formulas.size(); ++i) each("formulas", i, o.formulas.row_at(i), o.formulas.col_at(i));
    for (size_t i = 0; i < o.hyperlinks.size(); ++i)
        each("hyperlinks", i, o.hyperlinks.row_at(i), o.hyperlinks.col_at(i));
}

// ---- the grid ----------------------------------------------------------------

// Where a position comes from: an option, the item of its list (counted
// from 1; 0 for an option that is no list) and what of the item it is.
struct GridItem {
    // Only a view: the text must outlive the item. The callers pass string literals.
    std::string_view option;
    size_t item = 0;
    std::string detail = {};
};

// Rows as the options count them: sheet rows from 1, or, in chart ranges
// and drawing anchors, rows and columns alike from 0.
enum class RowsFrom : uint8_t { One, Zero };

// The one form of every refusal of a position outside the grid:
// "Sheet '{}': {option}[ item {}][ ({detail})]: {what}".
WriteError outside_grid(const SheetJob& job, const GridItem& where, const std::string& what) {
    // The second table of a sheet, starting on row 0, reads "Sheet 'Data': tables item 2
    // ('Sales'): row 0 is before the first row 1". An item of 0 and an empty detail each drop
    // their piece.
    std::string text = "Sheet '" + job.name + "': " + std::string(where.option);
    if (where.item != 0) text += " item " + std::to_string(where.item);
    if (!where.detail.empty()) text += " (" + where.detail + ")";
    return WriteError::validation(text + ": " + what);
}

// Counted from 1 the valid rows are 1 to kMaxSheetRows, counted from 0 they are 0 to kMaxSheetRows
// - 1. The row is 128 bits wide so that a caller can add to a 64-bit count without wrapping back
// into the valid range.
bool row_in_grid(unsigned __int128 row, RowsFrom from) {
    return from == RowsFrom::One ? row >= 1 && row <= kMaxSheetRows : row < kMaxSheetRows;
}

// Row 0 has a text of its own only when rows count from 1. Counted from 0 it is a valid row, so
// whatever fails there is too large, and the limit is given in the same counting as the option.
Status check_row_in_grid(const SheetJob& job, const GridItem& where, unsigned __int128 row,
                         RowsFrom from = RowsFrom::One) {
    if (row_in_grid(row, from)) return {};
    if (from == RowsFrom::One && row == 0) return outside_grid(job, where, "row 0 is before the first row 1");
    return outside_grid(job, where,
                        "row " + row_text(row) + " is past the last row " +
                            (from == RowsFrom::One ? std::to_string(kMaxSheetRows)
                                                   : std::to_string(kMaxSheetRows - 1) + ", counted from 0"));
}

// Columns count from 0 whichever way the rows are counted, so this needs no RowsFrom, and the last
// valid number is one less than the number of columns.
Status check_column_in_grid(const SheetJob& job, const GridItem& where, uint64_t col) {
    if (col < kMaxSheetColumns) return {};
    return outside_grid(job, where,
                        "column " + std::to_string(col) + " is past the last column XFD (" +
                            std::to_string(kMaxSheetColumns - 1) + ")");
}

// The row is tested first, so a position outside in both directions is reported by its row.
Status check_in_grid(const SheetJob& job, const GridItem& where, unsigned __int128 row, uint64_t col,
                     RowsFrom from = RowsFrom::One) {
    if (Status s = check_row_in_grid(job, where, row, from); !s) return s;
    return check_column_in_grid(job, where, col);
}

// Both corners of a range an option names in sheet rows.
template <class Range>
Status check_range_in_grid(const SheetJob& job, const GridItem& where, const Range& r) {
    // Each corner is tested on its own and their order is not compared, so a range given from its
    // far corner passes. Code that needs ordered corners has to order them itself, as check_merges
    // does.
    if (Status s = check_in_grid(job, where, r.start_row, r.start_col); !s) return s;
    return check_in_grid(job, where, r.end_row, r.end_col);
}

// Takes whatever list has size() and an index and whose items carry the four corner fields. Items
// are numbered from 1 in the refusal, hence i + 1.
template <class Ranges>
Status check_ranges_in_grid(const SheetJob& job, std::string_view option, const Ranges& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i)
        if (Status s = check_range_in_grid(job, GridItem{option, i + 1}, ranges[i]); !s) return s;
    return {};
}

// A set or map of rows or columns has no order to tell its items by: the
// lowest position outside the grid is named.
template <class Positions, class Key>
Status check_set_in_grid(const SheetJob& job, std::string_view option, const Positions& positions, Key key,
                         bool columns) {
    // Of hidden columns 20000 and 17000 the refusal names 17000, whichever the container yields
    // first. Without this the message could change with the iteration order.
    std::optional<uint64_t> lowest;
    for (const auto& entry : positions) {
        const uint64_t position = key(entry);
        const bool inside = columns ? position < kMaxSheetColumns : row_in_grid(position, RowsFrom::One);
        if (!inside && (!lowest || position < *lowest)) lowest = position;
    }
    if (!lowest) return {};
    // The position is already known to be outside, so this second test cannot pass; it is called
    // for the refusal it words.
    return columns ? check_column_in_grid(job, GridItem{option}, *lowest)
                   : check_row_in_grid(job, GridItem{option}, *lowest);
}

// The pane's top-left cell is the first cell below and right of the frozen
// rows and columns; it must be a cell of the sheet.
Status check_pane_in_grid(const SheetJob& job) {
    const SheetOptions& o = job.options;
    // With 3 frozen rows the first row below is 4, so the count plus one is a sheet row. The count
    // is widened before the addition, because the largest 64-bit value would otherwise wrap to 0.
    if (Status s = check_row_in_grid(job, GridItem{"freeze_rows", 0, "the first row below the pane"},
                                     static_cast<unsigned __int128>(o.freeze_rows) + 1);
        !s)
        return s;
    // No one is added here: columns count from 0, so with 2 frozen columns, 0 and 1, the first
    // free one is 2, which is the count itself.
    return check_column_in_grid(job, GridItem{"freeze_cols", 0, "the first column right of the pane"},
                                o.freeze_cols);
}

// Anchors count rows from 0, unlike merges and tables, so row 0 is valid here and kMaxSheetRows is
// already one too many.
template <class Anchored>
Status check_anchors_in_grid(const SheetJob& job, std::string_view option,
                             const std::vector<Anchored>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const Anchored& a = items[i];
        const GridItem where{option, i + 1, "anchor"};
        if (Status s = check_in_grid(job, where, a.from_row, a.from_col, RowsFrom::Zero); !s) return s;
        if (Status s = check_in_grid(job, where, a.to_row, a.to_col, RowsFrom::Zero); !s) return s;
    }
    return {};
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

// ---- sizes and texts that readers refuse or repair ------------------------------

constexpr double kMaxRowHeight = 409.0;    // points
constexpr double kMaxColumnWidth = 255.0;  // characters
// Turns the limit in characters into one in pixels: 255 * 7 = 1785.
constexpr double kPixelsPerCharacter = 7.0;
constexpr uint16_t kMinZoom = 10;
constexpr uint16_t kMaxZoom = 400;
// This limit and the three below are in characters as cell_text_length counts them, not in bytes;
// longer_than compares them.
constexpr size_t kMaxErrorTitleLength = 32;
constexpr size_t kMaxErrorMessageLength = 255;
constexpr size_t kMaxFormatCodeLength = 255;
constexpr size_t kMaxFormulaLength = 8192;

WriteError refused(const SheetJob& job, const std::string& what) {
    return WriteError::validation("Sheet '" + job.name + "': " + what);
}

std::string number_text(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// False for NaN too.
bool between_zero_and(double value, double most) { return value >= 0.0 && value <= most; }

std::string outside_heights(double height) {
    return number_text(height) + " is outside 0 to " + number_text(kMaxRowHeight) + " points";
}

// "{what} of {n} characters is longer than {most}", or empty when it fits.
std::string longer_than(std::string_view what, std::string_view text, size_t most) {
    // A text of no more bytes than the limit passes without being counted. Only a longer one is
    // counted, and it may still fit: 300 bytes that make 200 characters are within a limit of 255.
    if (text.size() <= most) return {};
    const size_t length = cell_text_length(text);
    if (length <= most) return {};
    return std::string(what) + " of " + std::to_string(length) + " characters is longer than " +
           std::to_string(most);
}

// Only a custom format carries a code of the caller's. With no format, or one of another kind,
// `custom` is null and the empty result means there is nothing to refuse.
std::string format_code_too_long(const std::optional<NumberFormat>& format) {
    const auto* custom = format ? std::get_if<CustomFormat>(&*format) : nullptr;
    return custom ? longer_than("format code", custom->code, kMaxFormatCodeLength) : std::string();
}

// ---- texts --------------------------------------------------------------------

std::string text_too_long(const std::string& where, size_t length) {
    return where + " holds a text of " + std::to_string(length) + " characters; a cell holds at most " +
           std::to_string(kMaxCellTextLength);
}

}  // namespace

// `index` must be a valid position in the sheet's charts. Rows and columns count from 0 here, so
// nothing can lie before the grid and testing the largest row and the largest column covers the
// whole reference.
Status check_chart_references(const SheetJob& job, size_t index) {
    const ChartSpec& chart = job.options.charts[index];
    const GridItem where{"charts", index + 1, "data range"};
    // The category column, and for a pie the value column, are worked out by the series code and
    // need not lie between start_col and end_col, so they take part in the maximum.
    uint64_t last_col = std::max({chart.start_col, chart.end_col, category_column(chart)});
    if (chart.chart_type == ChartType::Pie) last_col = std::max(last_col, pie_value_column(chart));
    if (Status s = check_column_in_grid(job, where, last_col); !s) return s;
    return check_row_in_grid(job, where, std::max(chart.start_row, chart.end_row), RowsFrom::Zero);
}

// Lengths are compared for all columns before a text is looked at, so a column of the wrong length
// is reported ahead of a text that is too long, even one in an earlier column.
Status check_legacy_columns(const std::vector<LegacyColumn>& columns) {
    const size_t rows = legacy_row_count(columns);
    for (const LegacyColumn& column : columns) {
        if (column.cells.size() == rows) continue;
        return WriteError::validation("Column " + echo(column.name) + " has " +
                                      std::to_string(column.cells.size()) + " rows, expected " +
                                      std::to_string(rows));
    }
    // Spreadsheet programs cut or refuse a longer text, so it is refused here.
    for (size_t j = 0; j < columns.size(); ++j) {
        // The position j is kept beside the column because the refusal gives the column's letters
        // as well as its name.
        const LegacyColumn& column = columns[j];
        if (!fits_in_cell(column.name))
            return WriteError::validation(text_too_long("The name of column " + column_letters(j),
                                                        cell_text_length(column.name)));
        // The header takes sheet row 1 and list positions count from 0, so position 0 stands on
        // row 2, hence i + 2 in the refusal. Values other than strings have no text length to
        // test.
        for (size_t i = 0; i < column.cells.size(); ++i) {
            const auto* text = std::get_if<std::string>(&column.cells[i]);
            if (text && !fits_in_cell(*text))
                return WriteError::validation(text_too_long(
                    "Cell " + cell_ref(i + 2, j) + " (column " + echo(column.name) + ")", cell_text_length(*text)));
        }
    }
    return {};
}

// ranges[i] must be the range of tables[i]. Each pair is compared once, with j below i, so the
// refusal names the later table as overlapping the earlier one.
Status check_tables_apart(const std::vector<TableSpec>& tables, const std::vector<CellRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (ranges_overlap(ranges[j], ranges[i]))
                return WriteError::validation("Table " + echo(tables[i].name) + " overlaps table " +
                                              echo(tables[j].name));
    return {};
}

namespace {

std::string range_text(const CellRange& r) {
    return cell_ref(r.start_row, r.start_col) + ":" + cell_ref(r.end_row, r.end_col);
}

// What stands on a row where no table may start, for the refusal.
std::string row_holds(const SheetLayout& layout, uint64_t row) {
    // Expects a row that is neither the header row nor an inserted table header. With the header
    // on row 3 and data from row 4, row 1 is "above the header row 3".
    if (row < layout.first_data_row && !(layout.header_written && row == layout.header_row))
        return layout.header_written ? "above the header row " + std::to_string(layout.header_row)
                                     : "above the data";
    // end_data_row is one past the last data row: when it is 14, row 14 is "below the last data
    // row 13".
    if (row >= layout.end_data_row)
        return layout.has_data() ? "below the last data row " + std::to_string(layout.end_data_row - 1)
                                 : "where the sheet has no data";
    return "which holds data";
}

// The corners in order, as a reader takes a merged range whichever way round it is given.
CellRange ordered(const CellRange& r) {
    // overlapping_merges and inside compare starts with ends and give wrong answers for a range
    // whose corners are swapped, so merges pass through here first.
    return CellRange{std::min(r.start_row, r.end_row), std::min(r.start_col, r.end_col),
                     std::max(r.start_row, r.end_row), std::max(r.start_col, r.end_col)};
}

// The edges belong to the range, so a merge that covers exactly the whole table counts as inside
// it.
bool inside(const CellRange& inner, const CellRange& outer) {
    return inner.start_row >= outer.start_row && inner.end_row <= outer.end_row &&
           inner.start_col >= outer.start_col && inner.end_col <= outer.end_col;
}

// Two merged ranges that share a cell (the earlier in the list first), or
// nothing. Sweeps the ranges by their first row: the ranges still open at a
// row all hold that row, so their columns are apart and the one neighbour to
// the left decides, which keeps a sheet of many merges fast.
std::optional<std::pair<size_t, size_t>> overlapping_merges(const std::vector<CellRange>& ranges) {
    // Works on indices, so that the ranges stay where they are and the result can name positions
    // in the caller's list. The corners of each range must already be in order.
    std::vector<size_t> order(ranges.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ranges[a].start_row < ranges[b].start_row; });
    // The open ranges share no column, so their first columns differ and can serve as keys. The
    // sweep returns at the first overlap, before a range that would break this is added.
    std::map<uint64_t, size_t> open;  // first column -> range
    using Ending = std::pair<uint64_t, size_t>;  // last row, range
    // std::greater puts the smallest last row on top, so the ranges that end first are the first
    // to be closed.
    std::priority_queue<Ending, std::vector<Ending>, std::greater<>> endings;
    for (const size_t i : order) {
        const CellRange& r = ranges[i];
        // Strictly less: a range ending on row 5 still shares that row with one starting on row 5
        // and must stay open for the comparison.
        while (!endings.empty() && endings.top().first < r.start_row) {
            open.erase(ranges[endings.top().second].start_col);
            endings.pop();
        }
        // Finds the first open range starting right of r; the one before it is the nearest that
        // starts at or left of r's last column. With columns 1-2 and 5-6 open and r at 2-3, the
        // search lands on 5 and the neighbour is 1-2, which reaches column 2 and so overlaps.
        // Ranges further left end before that neighbour begins, so if it stops short of r they do
        // too.
        auto it = open.upper_bound(r.end_col);
        if (it != open.begin()) {
            const size_t left = std::prev(it)->second;
            // The sweep goes by row, so `i` may come before `left` in the list; min and max
            // restore the list order.
            if (ranges[left].end_col >= r.start_col) return std::pair{std::min(i, left), std::max(i, left)};
        }
        open.emplace(r.start_col, i);
        endings.emplace(r.end_row, i);
    }
    return std::nullopt;
}

}  // namespace

// The layout must be the one planned for these tables, since it records which rows receive an
// inserted header. A table passes only when its first row is the written header row or one of
// those.
Status check_tables_on_name_rows(const std::vector<TableSpec>& tables, const SheetLayout& layout) {
    for (const TableSpec& table : tables) {
        const uint64_t row = table.start_row;
        // The binary search needs inserted_rows in ascending order.
        if ((layout.header_written && row == layout.header_row) ||
            std::binary_search(layout.inserted_rows.begin(), layout.inserted_rows.end(), row))
            continue;
        // Without a written header row the advice leaves that choice out, since the sheet has no
        // such row to start on.
        const std::string header =
            layout.header_written ? "the header row " + std::to_string(layout.header_row) + " or " : "";
        return WriteError::validation("Table '" + table.name + "' starts on row " + std::to_string(row) + ", " +
                                      row_holds(layout, row) +
                                      ": a table's first row holds its column names, so it starts on " + header +
                                      "a row within the data, where a header row of its own is inserted");
    }
    return {};
}

// A table's first row holds its column names, so a formula there would compete with a name for the
// same cell. The ranges are the planned ones and must stand in the order of o.tables, because the
// index t serves both.
Status check_table_header_formulas(const SheetOptions& o, const std::vector<CellRange>& ranges) {
    for (size_t i = 0; i < o.formulas.size(); ++i) {
        const uint64_t row = o.formulas.row_at(i);
        const uint64_t col = o.formulas.col_at(i);
        for (size_t t = 0; t < ranges.size(); ++t)
            if (row == ranges[t].start_row && col >= ranges[t].start_col && col <= ranges[t].end_col)
                return WriteError::validation("formulas names cell " + cell_ref(row, col) + ", a header cell of table '" +
                                              o.tables[t].name + "'; a table's header cells hold its column names");
    }
    return {};
}

Status check_sheet_filter(const SheetJob& job, const SheetLayout& layout) {
    // Without data there are no rows to filter, so the option is let through rather than refused.
    if (!job.options.auto_filter || !layout.has_data()) return {};
    if (!layout.header_written && layout.first_data_row == 1)
        return WriteError::validation("Sheet '" + job.name +
                                      "': auto_filter needs a row above the data for its buttons, and with "
                                      "write_header_row off the data start on row 1; set data_start_row to 2 "
                                      "or more, or write the header row");
    // The plan can leave the sheet without a filter of its own although auto_filter is on; then
    // there is no range for a table to collide with.
    if (!layout.sheet_filter) return {};
    for (size_t t = 0; t < layout.table_ranges.size(); ++t) {
        if (!ranges_overlap(*layout.sheet_filter, layout.table_ranges[t])) continue;
        return WriteError::validation(
            "Table '" + job.options.tables[t].name + "' (" + range_text(layout.table_ranges[t]) +
            ") overlaps the sheet's auto_filter " + range_text(*layout.sheet_filter) +
            ": a sheet has one filter, and a table brings its own; only a table over the whole header row "
            "takes the place of the sheet's");
    }
    return {};
}

// table_ranges[t] must belong to tables[t]. Merges are compared with each other first and with the
// tables after that.
Status check_merges(const std::vector<CellRange>& merges, const std::vector<TableSpec>& tables,
                    const std::vector<CellRange>& table_ranges) {
    if (merges.empty()) return {};
    std::vector<CellRange> ranges;
    ranges.reserve(merges.size());
    // Refusals also show the ordered form, so a merge given as C3:A1 is reported as A1:C3.
    for (const CellRange& r : merges) ranges.push_back(ordered(r));
    if (auto pair = overlapping_merges(ranges))
        return WriteError::validation("merge_cells ranges " + range_text(ranges[pair->first]) + " and " +
                                      range_text(ranges[pair->second]) + " overlap");
    // A merge has to lie wholly within a table or wholly outside it. With a table over A1:C5, a
    // merge of B2:C3 passes, while C4:D4 shares C4 but reaches column D and is refused.
    for (const CellRange& r : ranges)
        for (size_t t = 0; t < table_ranges.size(); ++t)
            if (ranges_overlap(r, table_ranges[t]) && !inside(r, table_ranges[t]))
                return WriteError::validation("merge_cells range " + range_text(r) + " crosses the edge of table '" +
                                              tables[t].name + "' (" + range_text(table_ranges[t]) + ")");
    return {};
}

// Gives the last row the sheet would use, or 0 when nothing is placed. The sums are 128 bits wide
// because row numbers and counts near the 64-bit limit would otherwise wrap and look like a small
// sheet.
unsigned __int128 last_sheet_row(const SheetJob& job) {
    // A legacy sheet is its header row and one row per list position.
    if (job.legacy_columns)
        return job.legacy_columns->empty() ? 0 : static_cast<unsigned __int128>(legacy_row_count(*job.legacy_columns)) + 1;
    const SheetOptions& o = job.options;
    // A data_start_row of 0 counts as 1. Despite its name this is also the first data row when no
    // header row is written.
    const unsigned __int128 first_header_row = std::max<uint64_t>(o.data_start_row, 1);
    const unsigned __int128 first_data_row = first_header_row + (o.write_header_row ? 1 : 0);
    unsigned __int128 last = 0;
    // Only header content above this row counts; entries at or below it are left out of the
    // result.
    for (const HeaderContent& entry : o.header_content)
        if (entry.row < first_header_row) last = std::max<unsigned __int128>(last, entry.row);
    if (o.write_header_row) last = std::max(last, first_header_row);
    // Cells named by the per-cell options are written in whatever row they name.
    for_each_named_cell(o, [&](const char*, size_t, uint64_t row, uint64_t) {
        last = std::max<unsigned __int128>(last, row);
    });
    // With no rows no table header is inserted either, and the subtraction below would place the
    // end before the first data row.
    const uint64_t rows = job.data.total_rows();
    if (rows == 0) return last;
    // A table below the header gets its header row when the data reaches
    // its first row, and everything after moves down by one.
    std::set<uint64_t> table_starts;
    // A set, because tables starting on the same row share one inserted header, and because the
    // loop below needs the starts in ascending order.
    for (const TableSpec& table : o.tables)
        if (table.start_row > first_header_row) table_starts.insert(table.start_row);
    // Each inserted header moves the end down and can bring the next table within reach. With a
    // header on row 1 and 10 data rows the end is 11; tables starting on rows 5 and 12 raise it to
    // 12 and then 13. Taken the other way round, row 12 would be missed and the result would be
    // 12.
    unsigned __int128 end = first_data_row + rows - 1;
    for (uint64_t start : table_starts)
        if (start <= end) ++end;
    return std::max(last, end);
}

Status check_sheet_grid(const SheetJob& job) {
    // A legacy sheet keeps its columns in a list of its own, the others in the fields of their
    // data.
    const size_t columns = job.legacy_columns ? job.legacy_columns->size() : job.data.fields.size();
    if (columns == 0 || (!job.legacy_columns && job.data.batches.empty())) return {};  // nothing but the empty sheet
    // A count, not a position, so exactly kMaxSheetColumns columns still fit.
    if (columns > kMaxSheetColumns)
        return WriteError::validation("Sheet " + echo(job.name) + " has " + std::to_string(columns) +
                                      " columns, past the last column XFD (" +
                                      std::to_string(kMaxSheetColumns) + " columns)");
    // Holds the first refusal. The walk over the named cells cannot be broken off, so the lambda
    // tests `outside` and ignores the cells that follow.
    Status outside = {};
    for_each_named_cell(job.options, [&](const char* option, size_t i, uint64_t row, uint64_t col) {
        // Rows that are too large are not looked for here. On a sheet that is not legacy they
        // surface below, because last_sheet_row counts the named rows, and are reported as the row
        // the sheet would end at.
        if (outside && (row == 0 || col >= kMaxSheetColumns))
            outside = check_in_grid(job, GridItem{option, i + 1}, row, col);
    });
    if (!outside) return outside;
    const unsigned __int128 last = last_sheet_row(job);
    if (last > kMaxSheetRows)
        return WriteError::validation("Sheet " + echo(job.name) + " would end at row " + row_text(last) +
                                      ", past the last row " + std::to_string(kMaxSheetRows) +
                                      "; split the data over several sheets");
    return {};
}

// A chart needs at least one column besides the one for its labels or x values; series_count
// decides whether there is one, and the rest only words the reason.
Status check_charts_have_series(const SheetJob& job) {
    const auto& charts = job.options.charts;
    for (size_t i = 0; i < charts.size(); ++i) {
        const ChartSpec& chart = charts[i];
        if (series_count(chart) > 0) continue;
        std::string which = "Sheet '" + job.name + "': charts item " + std::to_string(i + 1);
        if (chart.title) which += " (" + quoted(*chart.title) + ")";
        // A range from column 3 to column 1 reads "ends at column B, before its first column D".
        // Otherwise the range is described as a single column.
        const std::string columns = chart.end_col < chart.start_col
                                        ? "ends at column " + column_letters(chart.end_col) +
                                              ", before its first column " + column_letters(chart.start_col)
                                        : "holds column " + column_letters(chart.start_col) + " alone";
        const std::string role =
            chart.chart_type == ChartType::Scatter ? "the x values" : "the category labels";
        return WriteError::validation(which + " has no series: its data range " + columns +
                                      ", and a series needs a column besides " + role);
    }
    return {};
}

// Covers the positions that can be judged from the options alone. Table ranges are missing because
// they are complete only after planning; check_tables_in_grid takes them then.
Status check_positions_in_grid(const SheetJob& job) {
    const SheetOptions& o = job.options;
    if (Status s = check_ranges_in_grid(job, "merge_cells", o.merge_cells); !s) return s;
    if (Status s = check_ranges_in_grid(job, "data_validations", o.data_validations); !s) return s;
    if (Status s = check_ranges_in_grid(job, "conditional_formats", o.conditional_formats); !s) return s;
    if (Status s = check_pane_in_grid(job); !s) return s;
    if (Status s = check_anchors_in_grid(job, "charts", o.charts); !s) return s;
    if (Status s = check_anchors_in_grid(job, "images", o.images); !s) return s;
    // Runs after the anchors of all charts and images, so an anchor outside the grid is reported
    // before a data range outside it.
    for (size_t i = 0; i < o.charts.size(); ++i)
        if (Status s = check_chart_references(job, i); !s) return s;
    auto itself = [](uint64_t position) { return position; };
    if (Status s = check_set_in_grid(job, "hidden_rows", o.hidden_rows, itself, false); !s) return s;
    if (Status s = check_set_in_grid(job, "hidden_columns", o.hidden_columns, itself, true); !s) return s;
    // The key of an entry is its row; the height beside it is judged in check_sizes.
    auto row_of = [](const std::pair<const uint64_t, double>& entry) { return entry.first; };
    return check_set_in_grid(job, "row_heights", o.row_heights, row_of, false);
}

// Tests the ranges as planned, whose last row can differ from what the caller gave. They must
// stand in the order of the sheet's tables, whose names go into the refusal.
Status check_tables_in_grid(const SheetJob& job, const std::vector<CellRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        const GridItem where{"tables", i + 1, quoted(job.options.tables[i].name)};
        if (Status s = check_range_in_grid(job, where, ranges[i]); !s) return s;
    }
    return {};
}

Status check_sizes(const SheetJob& job) {
    const SheetOptions& o = job.options;
    // The lowest offending row is sought before anything is refused, so the message does not
    // depend on the order in which the container yields its entries.
    std::optional<uint64_t> bad_row;
    for (const auto& [row, height] : o.row_heights)
        if (!between_zero_and(height, kMaxRowHeight) && (!bad_row || row < *bad_row)) bad_row = row;
    if (bad_row)
        return refused(job, "row_heights row " + std::to_string(*bad_row) + ": height " +
                                outside_heights(o.row_heights.at(*bad_row)));
    if (o.default_row_height && !between_zero_and(*o.default_row_height, kMaxRowHeight))
        return refused(job, "default_row_height " + outside_heights(*o.default_row_height));
    // Walks the sheet's fields rather than the widths, so problems are reported in column order
    // and a width for a name that is no column is passed over. Legacy sheets have no such fields.
    if (o.column_widths && !job.legacy_columns) {
        for (const ArrowField& field : job.data.fields) {
            auto it = o.column_widths->find(field.name);
            if (it == o.column_widths->end()) continue;
            const ColumnWidth& width = it->second;
            const std::string which = "column_widths " + quoted(field.name) + ": width ";
            if (width.kind == ColumnWidth::Kind::Chars && !between_zero_and(width.value, kMaxColumnWidth))
                return refused(job, which + number_text(width.value) + " is outside 0 to " +
                                        number_text(kMaxColumnWidth) + " characters");
            // The same limit as for characters, at 7 pixels each: 1785px passes and 1786px is
            // refused. The message gives both units.
            if (width.kind == ColumnWidth::Kind::Pixels &&
                !between_zero_and(width.value, kMaxColumnWidth * kPixelsPerCharacter))
                return refused(job, which + number_text(width.value) + "px is outside 0 to " +
                                        number_text(kMaxColumnWidth * kPixelsPerCharacter) + " pixels (" +
                                        number_text(kMaxColumnWidth) + " characters)");
        }
    }
    // Both bounds are allowed values, and a sheet that sets no zoom passes.
    if (o.zoom_scale && (*o.zoom_scale < kMinZoom || *o.zoom_scale > kMaxZoom))
        return refused(job, "zoom_scale " + std::to_string(*o.zoom_scale) + " is outside " +
                                std::to_string(kMinZoom) + " to " + std::to_string(kMaxZoom));
    return {};
}

// In each loop an empty `problem` means that nothing was found. Further tests on the same item run
// only while it is empty, so the first problem is the one reported.
Status check_option_texts(const SheetJob& job) {
    const SheetOptions& o = job.options;
    const auto item = [](std::string_view option, size_t i) {
        return std::string(option) + " item " + std::to_string(i + 1) + ": ";
    };
    for (size_t i = 0; i < o.data_validations.size(); ++i) {
        const ValidationRule& rule = o.data_validations[i];
        std::string problem;
        if (rule.error_title) problem = longer_than("error_title", *rule.error_title, kMaxErrorTitleLength);
        if (problem.empty() && rule.error_message)
            problem = longer_than("error_message", *rule.error_message, kMaxErrorMessageLength);
        // Both bounds are tested whatever comparison the rule makes, min before max. An infinite
        // upper bound reads "max inf is not a finite number".
        if (problem.empty() && rule.kind == ValidationRule::Kind::Decimal) {
            for (const auto& [name, bound] :
                 {std::pair{"min", rule.decimal_min}, std::pair{"max", rule.decimal_max}})
                if (problem.empty() && !std::isfinite(bound))
                    problem = std::string(name) + " " + number_text(bound) +
                              " is not a finite number; a decimal rule takes finite bounds only";
        }
        if (!problem.empty()) return refused(job, item("data_validations", i) + problem);
    }
    // Looked up by field as in check_sizes, so a format for a name that is no column of the sheet
    // is not examined.
    if (!job.legacy_columns) {
        for (const ArrowField& field : job.data.fields) {
            auto it = o.column_formats.find(field.name);
            if (it == o.column_formats.end()) continue;
            if (std::string problem = format_code_too_long(it->second); !problem.empty())
                return refused(job, "column_formats " + quoted(field.name) + ": " + problem);
        }
    }
    for (size_t i = 0; i < o.cell_styles.size(); ++i) {
        std::string problem = format_code_too_long(o.cell_styles[i].style.number_format);
        if (!problem.empty()) return refused(job, item("cell_styles", i) + problem);
    }
    for (size_t i = 0; i < o.formulas.size(); ++i) {
        std::string problem = longer_than("formula", o.formulas.text_at(i), kMaxFormulaLength);
        if (!problem.empty()) return refused(job, item("formulas", i) + problem);
    }
    for (size_t i = 0; i < o.conditional_formats.size(); ++i) {
        const ConditionalRule& rule = o.conditional_formats[i];
        std::string problem;
        // The value is measured as a formula only for rules that compare cell values. The number
        // format counts only when the rule has a style to write, and is looked at only if the
        // value was fine.
        if (rule.kind == ConditionalRule::Kind::CellValue)
            problem = longer_than("value (a formula)", rule.value, kMaxFormulaLength);
        if (problem.empty() && rule.has_dxf()) problem = format_code_too_long(rule.style.number_format);
        if (!problem.empty()) return refused(job, item("conditional_formats", i) + problem);
    }
    return {};
}

// Every sheet in order; the first refusal ends the check. The tables' ranges
// are completed here because the table checks need them, and handed on so
// that the worksheet and the table parts read the same ranges.
Result<std::vector<SheetLayout>> check_sheets(const std::vector<SheetJob>& jobs) {
    if (jobs.empty()) return WriteError::validation("No sheets to write: a workbook needs at least one sheet");
    // Carries the names of earlier sheets from one turn of the loop to the next, so each name is
    // compared with those before it.
    SheetNamesSeen seen;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const SheetJob& job = jobs[i];
        if (Status s = validate_sheet_name(job.name); !s) return s.error();
        if (Status s = check_sheet_name_unused(seen, jobs, i); !s) return s.error();
        if (job.legacy_columns) {
            if (Status s = check_legacy_columns(*job.legacy_columns); !s) return s.error();
        } else if (job.data.batches.empty()) {
            // The import gives data of no rows one batch of no rows; the
            // writers read the columns' types from the first batch.
            return WriteError::validation("Sheet '" + job.name + "' has no record batch");
        }
        // For a legacy sheet this relies on check_legacy_columns having passed: the row count it
        // uses holds for all columns only when they are equally long.
        if (Status s = check_sheet_grid(job); !s) return s.error();
        if (Status s = check_positions_in_grid(job); !s) return s.error();
        if (Status s = check_charts_have_series(job); !s) return s.error();
        if (Status s = check_sizes(job); !s) return s.error();
        if (Status s = check_option_texts(job); !s) return s.error();
    }
    // Table names are unique across the workbook, so they are checked once all sheets' tables are known.
    std::vector<const TableSpec*> tables;
    // layouts[i] belongs to jobs[i]: one is added per job, in order, and a refusal returns no
    // layouts at all.
    std::vector<SheetLayout> layouts;
    layouts.reserve(jobs.size());
    // A second loop, so that planning begins only once all sheets have passed the checks above and
    // a plain mistake in a later sheet is reported before a table problem in an earlier one.
    for (const auto& job : jobs) {
        // Pointers into the caller's jobs, which stay unchanged for the length of this call; they
        // are not kept beyond it.
        for (const TableSpec& table : job.options.tables) tables.push_back(&table);
        auto layout = plan_sheet_layout(job);
        if (!layout) return layout.error();
        const SheetOptions& o = job.options;
        // Comes first among the table checks, so the ones after it compare and name ranges that
        // are known to lie in the grid.
        if (Status s = check_tables_in_grid(job, layout->table_ranges); !s) return s.error();
        if (Status s = check_tables_on_name_rows(o.tables, *layout); !s) return s.error();
        if (Status s = check_tables_apart(o.tables, layout->table_ranges); !s) return s.error();
        if (Status s = check_table_header_formulas(o, layout->table_ranges); !s) return s.error();
        if (Status s = check_sheet_filter(job, *layout); !s) return s.error();
        if (Status s = check_merges(o.merge_cells, o.tables, layout->table_ranges); !s) return s.error();
        layouts.push_back(std::move(*layout));
    }
    if (Status s = check_table_names(tables); !s) return s.error();
    return layouts;
}

}  // namespace corvane
