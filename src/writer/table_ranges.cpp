#include "writer/table_ranges.h"
#include "core/caller_text.h"

#include <algorithm>
#include <string>

namespace corvane {

namespace {

std::string table_quoted(const TableSpec& table) { return "Table " + echo(table.name); }

bool header_inserted(const SheetLayout& rows, uint64_t row) {
    return std::binary_search(rows.inserted_rows.begin(), rows.inserted_rows.end(), row);
}

Result<CellRange> complete_table_range(const TableSpec& table, const SheetLayout& rows, uint64_t columns) {
    const std::string which = table_quoted(table);
    if (columns == 0) return WriteError::validation(which + " is on a sheet without columns");
    const uint64_t last_column = columns - 1;
    if (table.start_row == 0)
        return WriteError::validation(which + " starts at row 0; rows are numbered from 1");
    if (table.start_col > last_column)
        return WriteError::validation(which + " starts at column " + std::to_string(table.start_col) +
                                      ", past the last column " + std::to_string(last_column));
    // Left open, the table spans the data's columns from its first one on.
    const uint64_t end_col = table.end_col.value_or(last_column);
    if (end_col > last_column)
        return WriteError::validation(which + " ends at column " + std::to_string(end_col) +
                                      ", past the last column " + std::to_string(last_column));
    if (end_col < table.start_col)
        return WriteError::validation(which + " ends at column " + std::to_string(end_col) +
                                      ", before its first column " + std::to_string(table.start_col));

    CellRange r{table.start_row, table.start_col, 0, end_col};
    if (table.end_row == 0) {
        r.end_row = rows.end_data_row - 1;
    } else {
        // The given end counts the rows as they were before the table's own
        // header row pushed the data below it down by one.
        const uint64_t grows = header_inserted(rows, table.start_row) ? 1 : 0;
        if (table.end_row > UINT64_MAX - grows - 1)
            return WriteError::validation(which + " ends past the last row");
        r.end_row = table.end_row + grows;
        if (r.end_row < r.start_row)
            return WriteError::validation(which + " ends at row " + std::to_string(table.end_row) +
                                          ", above its header row " + std::to_string(r.start_row));
    }
    // Spreadsheet programs refuse a table that is only a header row; over no
    // data it gets one empty row.
    if (r.end_row <= r.start_row) {
        if (r.start_row == UINT64_MAX) return WriteError::validation(which + " ends past the last row");
        r.end_row = r.start_row + 1;
    }
    return r;
}

}  // namespace

Result<std::vector<CellRange>> complete_table_ranges(const std::vector<TableSpec>& tables,
                                                     const SheetLayout& rows, uint64_t columns) {
    std::vector<CellRange> ranges;
    ranges.reserve(tables.size());
    for (const TableSpec& table : tables) {
        auto r = complete_table_range(table, rows, columns);
        if (!r) return r.error();
        ranges.push_back(*r);
    }
    return ranges;
}

}  // namespace corvane
