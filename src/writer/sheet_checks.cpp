#include "writer/sheet_checks.h"

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "writer/table_names.h"
#include "writer/sheet_layout_plan.h"
#include "xml/chart_series.h"
#include "xml/legacy_worksheet_xml.h"
#include "xml/text.h"

namespace corvane {

namespace {

std::string row_text(unsigned __int128 row) {
    if (row == 0) return "0";
    std::string text;
    for (; row > 0; row /= 10) text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(row % 10)));
    return text;
}

// Calls `each(option, row, col)` for every cell that cell_styles, formulas
// and hyperlinks name.
template <class Each>
void for_each_named_cell(const SheetOptions& o, Each&& each) {
    for (const CellStyleEntry& entry : o.cell_styles) each("cell_styles", entry.row, entry.col);
    for (size_t i = 0; i < o.formulas.size(); ++i) each("formulas", o.formulas.row_at(i), o.formulas.col_at(i));
    for (size_t i = 0; i < o.hyperlinks.size(); ++i)
        each("hyperlinks", o.hyperlinks.row_at(i), o.hyperlinks.col_at(i));
}

std::string text_too_long(const std::string& where, size_t length) {
    return where + " holds a text of " + std::to_string(length) + " characters; a cell holds at most " +
           std::to_string(kMaxCellTextLength);
}

}  // namespace

Status check_chart_references(const ChartSpec& chart) {
    uint64_t last_col = std::max({chart.start_col, chart.end_col, category_column(chart)});
    if (chart.chart_type == ChartType::Pie) last_col = std::max(last_col, pie_value_column(chart));
    if (last_col > kMaxColumnIndex)
        return WriteError::validation("charts data range names column " + std::to_string(last_col) +
                                      ", past the last column ZZZZ (" +
                                      std::to_string(kMaxColumnIndex) + ")");
    const uint64_t last_row = std::max(chart.start_row, chart.end_row);
    if (last_row == UINT64_MAX)
        return WriteError::validation("charts data range names row " + std::to_string(last_row) +
                                      ", which has no row number");
    return {};
}

Status check_legacy_columns(const std::vector<LegacyColumn>& columns) {
    const size_t rows = legacy_row_count(columns);
    for (const LegacyColumn& column : columns) {
        if (column.cells.size() == rows) continue;
        return WriteError::validation("Column '" + column.name + "' has " +
                                      std::to_string(column.cells.size()) + " rows, expected " +
                                      std::to_string(rows));
    }
    // Spreadsheet programs cut or refuse a longer text, so it is refused here.
    for (size_t j = 0; j < columns.size(); ++j) {
        const LegacyColumn& column = columns[j];
        if (!fits_in_cell(column.name))
            return WriteError::validation(text_too_long("The name of column " + column_letters(j),
                                                        cell_text_length(column.name)));
        for (size_t i = 0; i < column.cells.size(); ++i) {
            const auto* text = std::get_if<std::string>(&column.cells[i]);
            if (text && !fits_in_cell(*text))
                return WriteError::validation(text_too_long(
                    "Cell " + cell_ref(i + 2, j) + " (column '" + column.name + "')", cell_text_length(*text)));
        }
    }
    return {};
}

Status check_tables_apart(const std::vector<TableSpec>& tables, const std::vector<CellRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (ranges_overlap(ranges[j], ranges[i]))
                return WriteError::validation("Table '" + tables[i].name + "'" + " overlaps table '" + tables[j].name + "'");
    return {};
}

namespace {

std::string range_text(const CellRange& r) {
    return cell_ref(r.start_row, r.start_col) + ":" + cell_ref(r.end_row, r.end_col);
}

// What stands on a row where no table may start, for the refusal.
std::string row_holds(const SheetLayout& layout, uint64_t row) {
    if (row < layout.first_data_row && !(layout.header_written && row == layout.header_row))
        return layout.header_written ? "above the header row " + std::to_string(layout.header_row)
                                     : "above the data";
    if (row >= layout.end_data_row)
        return layout.has_data() ? "below the last data row " + std::to_string(layout.end_data_row - 1)
                                 : "where the sheet has no data";
    return "which holds data";
}

// The corners in order, as a reader takes a merged range whichever way round it is given.
CellRange ordered(const CellRange& r) {
    return CellRange{std::min(r.start_row, r.end_row), std::min(r.start_col, r.end_col),
                     std::max(r.start_row, r.end_row), std::max(r.start_col, r.end_col)};
}

bool inside(const CellRange& inner, const CellRange& outer) {
    return inner.start_row >= outer.start_row && inner.end_row <= outer.end_row &&
           inner.start_col >= outer.start_col && inner.end_col <= outer.end_col;
}

// Two merged ranges that share a cell (the earlier in the list first), or
// nothing. Sweeps the ranges by their first row: the ranges still open at a
// row all hold that row, so their columns are apart and the one neighbour to
// the left decides, which keeps a sheet of many merges fast.
std::optional<std::pair<size_t, size_t>> overlapping_merges(const std::vector<CellRange>& ranges) {
    std::vector<size_t> order(ranges.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ranges[a].start_row < ranges[b].start_row; });
    std::map<uint64_t, size_t> open;  // first column -> range
    using Ending = std::pair<uint64_t, size_t>;  // last row, range
    std::priority_queue<Ending, std::vector<Ending>, std::greater<>> endings;
    for (const size_t i : order) {
        const CellRange& r = ranges[i];
        while (!endings.empty() && endings.top().first < r.start_row) {
            open.erase(ranges[endings.top().second].start_col);
            endings.pop();
        }
        auto it = open.upper_bound(r.end_col);
        if (it != open.begin()) {
            const size_t left = std::prev(it)->second;
            if (ranges[left].end_col >= r.start_col) return std::pair{std::min(i, left), std::max(i, left)};
        }
        open.emplace(r.start_col, i);
        endings.emplace(r.end_row, i);
    }
    return std::nullopt;
}

}  // namespace

Status check_tables_on_name_rows(const std::vector<TableSpec>& tables, const SheetLayout& layout) {
    for (const TableSpec& table : tables) {
        const uint64_t row = table.start_row;
        if ((layout.header_written && row == layout.header_row) ||
            std::binary_search(layout.inserted_rows.begin(), layout.inserted_rows.end(), row))
            continue;
        const std::string header =
            layout.header_written ? "the header row " + std::to_string(layout.header_row) + " or " : "";
        return WriteError::validation("Table '" + table.name + "' starts on row " + std::to_string(row) + ", " +
                                      row_holds(layout, row) +
                                      ": a table's first row holds its column names, so it starts on " + header +
                                      "a row within the data, where a header row of its own is inserted");
    }
    return {};
}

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
    if (!job.options.auto_filter || !layout.has_data()) return {};
    if (!layout.header_written && layout.first_data_row == 1)
        return WriteError::validation("Sheet '" + job.name +
                                      "': auto_filter needs a row above the data for its buttons, and with "
                                      "write_header_row off the data start on row 1; set data_start_row to 2 "
                                      "or more, or write the header row");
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

Status check_merges(const std::vector<CellRange>& merges, const std::vector<TableSpec>& tables,
                    const std::vector<CellRange>& table_ranges) {
    if (merges.empty()) return {};
    std::vector<CellRange> ranges;
    ranges.reserve(merges.size());
    for (const CellRange& r : merges) ranges.push_back(ordered(r));
    if (auto pair = overlapping_merges(ranges))
        return WriteError::validation("merge_cells ranges " + range_text(ranges[pair->first]) + " and " +
                                      range_text(ranges[pair->second]) + " overlap");
    for (const CellRange& r : ranges)
        for (size_t t = 0; t < table_ranges.size(); ++t)
            if (ranges_overlap(r, table_ranges[t]) && !inside(r, table_ranges[t]))
                return WriteError::validation("merge_cells range " + range_text(r) + " crosses the edge of table '" +
                                              tables[t].name + "' (" + range_text(table_ranges[t]) + ")");
    return {};
}

unsigned __int128 last_sheet_row(const SheetJob& job) {
    // A legacy sheet is its header row and one row per list position.
    if (job.legacy_columns)
        return job.legacy_columns->empty() ? 0 : static_cast<unsigned __int128>(legacy_row_count(*job.legacy_columns)) + 1;
    const SheetOptions& o = job.options;
    const unsigned __int128 first_header_row = std::max<uint64_t>(o.data_start_row, 1);
    const unsigned __int128 first_data_row = first_header_row + (o.write_header_row ? 1 : 0);
    unsigned __int128 last = 0;
    for (const HeaderContent& entry : o.header_content)
        if (entry.row < first_header_row) last = std::max<unsigned __int128>(last, entry.row);
    if (o.write_header_row) last = std::max(last, first_header_row);
    // Cells named by the per-cell options are written in whatever row they name.
    for_each_named_cell(o, [&](const char*, uint64_t row, uint64_t) { last = std::max<unsigned __int128>(last, row); });
    const uint64_t rows = job.data.total_rows();
    if (rows == 0) return last;
    // A table below the header gets its header row when the data reaches
    // its first row, and everything after moves down by one.
    std::set<uint64_t> table_starts;
    for (const TableSpec& table : o.tables)
        if (table.start_row > first_header_row) table_starts.insert(table.start_row);
    unsigned __int128 end = first_data_row + rows - 1;
    for (uint64_t start : table_starts)
        if (start <= end) ++end;
    return std::max(last, end);
}

Status check_sheet_grid(const SheetJob& job) {
    const size_t columns = job.legacy_columns ? job.legacy_columns->size() : job.data.fields.size();
    if (columns == 0 || (!job.legacy_columns && job.data.batches.empty())) return {};  // nothing but the empty sheet
    if (columns > kMaxSheetColumns)
        return WriteError::validation("Sheet '" + job.name + "' has " + std::to_string(columns) +
                                      " columns, past the last column XFD (" +
                                      std::to_string(kMaxSheetColumns) + " columns)");
    std::string past_columns;
    for_each_named_cell(job.options, [&](const char* option, uint64_t, uint64_t col) {
        if (past_columns.empty() && col >= kMaxSheetColumns)
            past_columns = "Sheet '" + job.name + "': " + option + " names column " + std::to_string(col) +
                           ", past the last column XFD (" + std::to_string(kMaxSheetColumns - 1) + ")";
    });
    if (!past_columns.empty()) return WriteError::validation(past_columns);
    const unsigned __int128 last = last_sheet_row(job);
    if (last > kMaxSheetRows)
        return WriteError::validation("Sheet '" + job.name + "' would end at row " + row_text(last) +
                                      ", past the last row " + std::to_string(kMaxSheetRows) +
                                      "; split the data over several sheets");
    return {};
}

// Every sheet in order; the first refusal ends the check. The tables' ranges
// are completed here because the table checks need them, and handed on so
// that the worksheet and the table parts read the same ranges.
Result<std::vector<SheetLayout>> check_sheets(const std::vector<SheetJob>& jobs) {
    if (jobs.empty()) return WriteError::validation("No sheets to write: a workbook needs at least one sheet");
    SheetNamesSeen seen;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const SheetJob& job = jobs[i];
        if (Status s = validate_sheet_name(job.name); !s) return s.error();
        if (Status s = check_sheet_name_unused(seen, jobs, i); !s) return s.error();
        if (job.legacy_columns) {
            if (Status s = check_legacy_columns(*job.legacy_columns); !s) return s.error();
        } else if (job.data.batches.empty()) {
            return WriteError::validation("Empty batches");
        }
        for (const ChartSpec& chart : job.options.charts)
            if (Status s = check_chart_references(chart); !s) return s.error();
        if (Status s = check_sheet_grid(job); !s) return s.error();
    }
    // Table names are unique across the workbook, so they are checked once all sheets' tables are known.
    std::vector<const TableSpec*> tables;
    std::vector<SheetLayout> layouts;
    layouts.reserve(jobs.size());
    for (const auto& job : jobs) {
        for (const TableSpec& table : job.options.tables) tables.push_back(&table);
        auto layout = plan_sheet_layout(job);
        if (!layout) return layout.error();
        const SheetOptions& o = job.options;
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
