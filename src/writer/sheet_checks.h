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
#include "core/sheet_layout.h"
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

// Refuses chart `index` of the sheet when its data range names a column
// past XFD or a row past the last one: its series' formulas would point off
// the sheet.
Status check_chart_references(const SheetJob& job, size_t index);

// Every position the options name beyond the cells themselves lies in the
// grid: merges, validation and conditional-format ranges, the pane, chart
// and picture anchors, chart references, hidden rows and columns and the
// rows of row_heights. Refusals take one form:
// "Sheet '{}': {option} item {}: row {} is past the last row 1048576"
// (or "column {} is past the last column XFD (16383)").
Status check_positions_in_grid(const SheetJob& job);

// The same for the sheet's tables, given their completed ranges.
Status check_tables_in_grid(const SheetJob& job, const std::vector<CellRange>& ranges);

// A chart whose data range leaves no column for a series (a scatter or
// area chart over its category column alone) would come out as an empty
// frame that readers fill with a chart of their own choosing.
Status check_charts_have_series(const SheetJob& job);

// Sizes readers refuse or repair: row heights and the default row height
// from 0 to 409 points, column widths from 0 to 255 characters (NaN and
// infinities never), zoom_scale from 10 to 400.
Status check_sizes(const SheetJob& job);

// Texts past the file format's limits and values it has no text for:
// validation error titles (32 characters) and messages (255), decimal
// validation bounds that are not finite, custom format codes (255) and
// formulas, conditional-format values included (8192).
Status check_option_texts(const SheetJob& job);

// The legacy check beyond the sheet name: every column as long as the first
// ("Column '{}' has {} rows, expected {}" for the first that is not), and no
// text longer than a cell holds, column names included.
Status check_legacy_columns(const std::vector<LegacyColumn>& columns);

// Spreadsheet programs take two tables sharing a cell for a damaged file:
// a Validation error naming the later of the first two that do, given the
// sheet's tables and their completed ranges.
Status check_tables_apart(const std::vector<TableSpec>& tables, const std::vector<CellRange>& ranges);

// A table's first row is read as its column names: a Validation error names
// the first table that starts on any row but the header row or a header row
// inserted for a table inside the data.
Status check_tables_on_name_rows(const std::vector<TableSpec>& tables, const SheetLayout& layout);

// A sheet has one filter: a table inside the rows it filters would bring a
// second one. Also refuses auto_filter when no row above the data is left for
// its buttons.
Status check_sheet_filter(const SheetJob& job, const SheetLayout& layout);

// Merged ranges that share a cell, or one that lies partly inside a table:
// a Validation error naming both.
Status check_merges(const std::vector<CellRange>& merges, const std::vector<TableSpec>& tables,
                    const std::vector<CellRange>& table_ranges);

// A formula on a table's header cell would replace a column name the table
// part repeats, which spreadsheet programs repair: a Validation error naming
// the cell and the table, given the completed table ranges.
Status check_table_header_formulas(const SheetOptions& o, const std::vector<CellRange>& ranges);

// Every check of every sheet, in sheet order; the first refusal is the
// result. On success, each sheet's layout (the worksheet, the table parts
// and the charts read it).
Result<std::vector<SheetLayout>> check_sheets(const std::vector<SheetJob>& jobs);

}  // namespace corvane
