#pragma once
// Range completion: a table's final corners from its sheet's data, worked out
// once per sheet before anything is written, so that the worksheet (the
// header rows inserted for tables, the dimension, the auto-filter exception)
// and the table parts read the same ranges.

#include <cstdint>
#include <vector>

#include "core/cell_range.h"
#include "core/feature_specs.h"
#include "core/write_error.h"

namespace corvane {

// The range of every table of a sheet, in list order, or a Validation error
// naming the first table whose range cannot be written. An end_row left at 0
// ends the table after as many rows as the data has; a given end_row of a
// table below the sheet's header grows by the header row inserted for it;
// an end_col left at 0 ends the table at the last data column; a table always
// keeps at least one row under its header row.
Result<std::vector<CellRange>> complete_table_ranges(const std::vector<TableSpec>& tables,
                                                     uint64_t data_rows, uint64_t columns);

}  // namespace corvane
