#include "writer/table_ranges.h"
#include "core/caller_text.h"

#include <string>

namespace corvane {

namespace {

std::string table_quoted(const TableSpec& table) { return "Table " + echo(table.name); }

Result<CellRange> complete_table_range(const TableSpec& table, uint64_t data_rows, uint64_t columns) {
    const std::string which = table_quoted(table);
    if (columns == 0) return WriteError::validation(which + " is on a sheet without columns");
    const uint64_t last_column = columns - 1;
    if (table.start_row == 0)
        return WriteError::validation(which + " starts at row 0; rows are numbered from 1");
    if (table.start_col > last_column)
        return WriteError::validation(which + " starts at column " + std::to_string(table.start_col) +
                                      ", past the last column " + std::to_string(last_column));
    if (table.end_col > last_column)
        return WriteError::validation(which + " ends at column " + std::to_string(table.end_col) +
                                      ", past the last column " + std::to_string(last_column));

    CellRange r{table.start_row, table.start_col, table.end_row, table.end_col};
    // Left open, the table spans the data's columns from its first one on.
    if (table.end_col == 0) r.end_col = last_column;
    if (r.end_col < r.start_col)
        return WriteError::validation(which + " ends at column " + std::to_string(r.end_col) +
                                      ", before its first column " + std::to_string(r.start_col));

    const uint64_t grows = table.end_row == 0 ? data_rows : (table.start_row >= 2 ? 1 : 0);
    const uint64_t base = table.end_row == 0 ? table.start_row : table.end_row;
    if (base > UINT64_MAX - grows - 1)
        return WriteError::validation(which + " ends past the last row");
    r.end_row = base + grows;
    if (r.end_row < r.start_row)
        return WriteError::validation(which + " ends at row " + std::to_string(table.end_row) +
                                      ", above its header row " + std::to_string(r.start_row));
    // Spreadsheet programs refuse a table that is only a header row; over no
    // data it gets one empty row.
    if (r.end_row == r.start_row) r.end_row = r.start_row + 1;
    return r;
}

}  // namespace

Result<std::vector<CellRange>> complete_table_ranges(const std::vector<TableSpec>& tables,
                                                     uint64_t data_rows, uint64_t columns) {
    std::vector<CellRange> ranges;
    ranges.reserve(tables.size());
    for (const TableSpec& table : tables) {
        auto r = complete_table_range(table, data_rows, columns);
        if (!r) return r.error();
        ranges.push_back(*r);
    }
    return ranges;
}

}  // namespace corvane
