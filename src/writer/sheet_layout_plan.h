#pragma once
// The layout of a sheet (core/sheet_layout.h) from its data and options: the
// header row, the data rows and the header rows inserted for tables between
// them, the tables' ranges and column names, the rows of names and the
// sheet's own filter.

#include <vector>

#include "arrow/record_batch.h"
#include "core/legacy_cell.h"
#include "core/sheet_layout.h"
#include "core/sheet_options.h"
#include "core/write_error.h"
#include "writer/workbook_pipeline.h"

namespace corvane {

// A Validation error names a table whose range cannot be written. A table
// that starts on no row of names still gets a range here; the sheet checks
// refuse it.
Result<SheetLayout> plan_sheet_layout(const ArrowTable& data, const SheetOptions& options);

// A legacy sheet: the header row 1, its rows below, no tables, no filter.
SheetLayout plan_legacy_layout(const std::vector<LegacyColumn>& columns);

Result<SheetLayout> plan_sheet_layout(const SheetJob& job);

}  // namespace corvane
