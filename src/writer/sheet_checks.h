#pragma once
// The one stage that checks every sheet before anything is written: names,
// the grid every spreadsheet program has (rows 1 to 1,048,576, columns A to
// XFD), texts that no cell holds, chart references, tables. What a
// spreadsheet program would repair, cut or refuse is refused here with a
// Validation error, so the caller can mend the call instead of getting a
// file that readers misread; the writers after it take the sheets as sound.

#include <cstdint>
#include <vector>

#include "core/cell_range.h"

#include "core/write_error.h"
#include "writer/workbook_pipeline.h"

namespace corvane {

inline constexpr uint64_t kMaxSheetRows = 1048576;
inline constexpr uint64_t kMaxSheetColumns = 16384;

// The last row the sheet's cells land on: caller rows above the header, the
// header row, the data rows and the table header rows inserted between them,
// and the cells the per-cell options write beside and below the data (for a
// legacy sheet: its header row and its rows).
// 0 when the sheet writes no row; may exceed 64 bits' worth of rows.
unsigned __int128 last_sheet_row(const SheetJob& job);

// A Validation error naming the sheet and the limit it crosses.
Status check_sheet_grid(const SheetJob& job);

// Refuses a chart whose series would refer to a column without letters (past
// ZZZZ) or to a row without a number, which would make a formula no reader
// accepts.
Status check_chart_references(const ChartSpec& chart);

// The legacy check beyond the sheet name: every column as long as the first
// ("Column '{}' has {} rows, expected {}" for the first that is not), and no
// text longer than a cell holds, column names included.
Status check_legacy_columns(const std::vector<LegacyColumn>& columns);

// Spreadsheet programs take two tables sharing a cell for a damaged file:
// a Validation error naming the later of the first two that do, given the
// sheet's tables and their completed ranges.
Status check_tables_apart(const std::vector<TableSpec>& tables, const std::vector<CellRange>& ranges);

// A formula on a table's header cell would replace a column name the table
// part repeats, which spreadsheet programs repair: a Validation error naming
// the cell and the table, given the completed table ranges.
Status check_table_header_formulas(const SheetOptions& o, const std::vector<CellRange>& ranges);

// Every check of every sheet, in sheet order; the first refusal is the
// result. On success, each sheet's completed table ranges, in list order
// (the worksheet and the table parts read them).
Result<std::vector<std::vector<CellRange>>> check_sheets(const std::vector<SheetJob>& jobs);

}  // namespace corvane
