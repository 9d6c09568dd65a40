#include "writer/sheet_checks.h"
#include "core/caller_text.h"

#include <algorithm>
#include <set>
#include <string>

#include "writer/table_names.h"
#include "writer/table_ranges.h"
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
        return WriteError::validation("Column " + echo(column.name) + " has " +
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
                    "Cell " + cell_ref(i + 2, j) + " (column " + echo(column.name) + ")", cell_text_length(*text)));
        }
    }
    return {};
}

Status check_tables_apart(const std::vector<TableSpec>& tables, const std::vector<CellRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (ranges_overlap(ranges[j], ranges[i]))
                return WriteError::validation("Table " + echo(tables[i].name) + " overlaps table " +
                                              echo(tables[j].name));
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
        return WriteError::validation("Sheet " + echo(job.name) + " has " + std::to_string(columns) +
                                      " columns, past the last column XFD (" +
                                      std::to_string(kMaxSheetColumns) + " columns)");
    std::string past_columns;
    for_each_named_cell(job.options, [&](const char* option, uint64_t, uint64_t col) {
        if (past_columns.empty() && col >= kMaxSheetColumns)
            past_columns = "Sheet " + echo(job.name) + ": " + option + " names column " + std::to_string(col) +
                           ", past the last column XFD (" + std::to_string(kMaxSheetColumns - 1) + ")";
    });
    if (!past_columns.empty()) return WriteError::validation(past_columns);
    const unsigned __int128 last = last_sheet_row(job);
    if (last > kMaxSheetRows)
        return WriteError::validation("Sheet " + echo(job.name) + " would end at row " + row_text(last) +
                                      ", past the last row " + std::to_string(kMaxSheetRows) +
                                      "; split the data over several sheets");
    return {};
}

// Every sheet in order; the first refusal ends the check. The tables' ranges
// are completed here because the table checks need them, and handed on so
// that the worksheet and the table parts read the same ranges.
Result<std::vector<std::vector<CellRange>>> check_sheets(const std::vector<SheetJob>& jobs) {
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
    std::vector<std::vector<CellRange>> ranges;
    ranges.reserve(jobs.size());
    for (const auto& job : jobs) {
        for (const TableSpec& table : job.options.tables) tables.push_back(&table);
        auto sheet = complete_table_ranges(job.options.tables, job.data.total_rows(), job.data.fields.size());
        if (!sheet) return sheet.error();
        if (Status s = check_tables_apart(job.options.tables, *sheet); !s) return s.error();
        if (Status s = check_table_header_formulas(job.options, *sheet); !s) return s.error();
        ranges.push_back(std::move(*sheet));
    }
    if (Status s = check_table_names(tables); !s) return s.error();
    return ranges;
}

}  // namespace corvane
