#pragma once
// The worksheet elements around sheetData: tab colour, sheet view, default row
// height, columns, auto filter, merged ranges and the references to the
// sheet's drawing and table parts. Each writer appends nothing when its
// options ask for nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/sheet_layout.h"
#include "core/sheet_options.h"
#include "core/style_maps.h"

namespace corvane {

void write_sheet_pr(ByteBuffer& out, const SheetOptions& options);

// From A1 to `last_cell`, the bottom-right corner of every cell the sheet
// holds, so that readers that trust it read them all; "A1" for a sheet
// without cells.
void write_dimension(ByteBuffer& out, std::optional<CellKey> last_cell);

void write_sheet_views(ByteBuffer& out, const SheetOptions& options);
void write_sheet_format_pr(ByteBuffer& out, const SheetOptions& options);

// Width in characters from the column name and up to 100 sampled values of a
// text column in the first batch; other types use a fixed width per type.
double auto_column_width(const ArrowField& field, const ArrowColumn& first_batch_column,
                         uint64_t data_start_row);

void write_cols(ByteBuffer& out, const ArrowTable& data, const SheetOptions& options);
// The sheet's own filter, where the layout puts it, if anywhere.
void write_auto_filter(ByteBuffer& out, const SheetLayout& layout);
void write_merge_cells(ByteBuffer& out, const SheetOptions& options);
void write_drawing(ByteBuffer& out, const SheetOptions& options);
void write_table_parts(ByteBuffer& out, const SheetOptions& options);

}  // namespace corvane
