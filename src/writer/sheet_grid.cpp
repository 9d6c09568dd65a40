#include "writer/sheet_grid.h"

#include <algorithm>
#include <set>
#include <string>

#include "xml/legacy_worksheet_xml.h"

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

}  // namespace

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
    // Cells named by the per-cell options land in the data rows, below them,
    // and right of the last column in any row.
    const uint64_t columns = job.data.fields.size();
    for_each_named_cell(o, [&](const char*, uint64_t row, uint64_t col) {
        if (row >= first_data_row || col >= columns) last = std::max<unsigned __int128>(last, row);
    });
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

}  // namespace corvane
