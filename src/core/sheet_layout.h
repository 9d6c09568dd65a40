#pragma once
// Where a sheet puts its rows, worked out once per sheet before anything is
// written, so that the worksheet, its table parts and its charts agree on
// which row holds the column names above any cell, where the data ends and
// what the sheet's own filter covers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell_range.h"

namespace corvane {

// Column names standing side by side in one row: the sheet's header row, or
// the part of a header row inserted for a table that its columns take.
struct NameRow {
    uint64_t row = 0;
    uint64_t first_col = 0;
    std::vector<std::string> names;  // the text of column first_col + i; never empty

    uint64_t last_col() const { return first_col + names.size() - 1; }
};

struct SheetLayout {
    uint64_t header_row = 1;  // max(data_start_row, 1), whether or not the header is written
    bool header_written = true;
    uint64_t first_data_row = 2;
    uint64_t end_data_row = 2;  // the row after the last data row; first_data_row without data
    // The rows inserted above data rows for the tables that start there, ascending.
    std::vector<uint64_t> inserted_rows;
    // Per table of the sheet's list, in list order: its completed range and
    // the names of its columns, unique within the table.
    std::vector<CellRange> table_ranges;
    std::vector<std::vector<std::string>> table_columns;
    // Every row of names the worksheet writes, by row and then by column.
    std::vector<NameRow> name_rows;
    // The rows above or below the data that row_heights or hidden_rows name,
    // ascending: each is written, with or without cells, to carry them.
    std::vector<uint64_t> option_rows;
    // The sheet's own filter, when it has one (none when a table over its
    // header row brings its own).
    std::optional<CellRange> sheet_filter;

    bool has_data() const { return end_data_row > first_data_row; }
};

// The cell that holds the name of column `col` for data starting on `row`:
// the nearest row of names at or above `row` that has a name for the column.
struct NameCell {
    uint64_t row = 0;
    std::string_view text;
};
std::optional<NameCell> name_above(const std::vector<NameRow>& name_rows, uint64_t col, uint64_t row);

}  // namespace corvane
