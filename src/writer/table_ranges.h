#pragma once
// Range completion: a table's final corners from its sheet's rows, worked out
// once per sheet before anything is written, so that the worksheet (the
// header rows inserted for tables, the dimension, the sheet's filter) and the
// table parts read the same ranges.

#include <cstdint>
#include <vector>

#include "core/cell_range.h"
#include "core/feature_specs.h"
#include "core/sheet_layout.h"
#include "core/write_error.h"

namespace corvane {

// The range of every table of a sheet, in list order, or a Validation error
// naming the first table whose range cannot be written. `rows` gives where
// the sheet's rows land (header row, data rows, inserted rows). An end_row
// left at 0 ends the table on the last data row; a given end_row of a table
// whose header row is inserted grows by that row; a missing end_col ends the
// table at the last data column; a table always keeps at least one row under
// its header row.
Result<std::vector<CellRange>> complete_table_ranges(const std::vector<TableSpec>& tables,
                                                     const SheetLayout& rows, uint64_t columns);

}  // namespace corvane
