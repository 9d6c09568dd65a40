#pragma once
// The grid every spreadsheet program has: rows 1 to 1,048,576 and columns A
// to XFD. A sheet whose cells would land outside it is refused before
// anything is written, so the caller can split the data instead of getting a
// file that readers cut or refuse.

#include <cstdint>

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

}  // namespace corvane
