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
#include "core/sheet_options.h"
#include "core/style_maps.h"

namespace corvane {

void write_sheet_pr(ByteBuffer& out, const SheetOptions& options);

// "A1" without data rows, else A1 to the last column at data rows plus the
// header row plus one row per table inserted below row 1; grown to take in
// `outside`, the corner of the cells written beside or below the data.
void write_dimension(ByteBuffer& out, const ArrowTable& data, const SheetOptions& options,
                     std::optional<CellKey> outside);

void write_sheet_views(ByteBuffer& out, const SheetOptions& options);
void write_sheet_format_pr(ByteBuffer& out, const SheetOptions& options);

// Width in characters from the column name and up to 100 sampled values of a
// text column in the first batch; other types use a fixed width per type.
double auto_column_width(const ArrowField& field, const ArrowColumn& first_batch_column,
                         uint64_t data_start_row);

void write_cols(ByteBuffer& out, const ArrowTable& data, const SheetOptions& options);
// Left out when a table (by its completed range) covers the data and brings
// its own filter.
void write_auto_filter(ByteBuffer& out, const ArrowTable& data, const SheetOptions& options,
                       const std::vector<CellRange>& table_ranges);
void write_merge_cells(ByteBuffer& out, const SheetOptions& options);
void write_drawing(ByteBuffer& out, const SheetOptions& options);
void write_table_parts(ByteBuffer& out, const SheetOptions& options);

}  // namespace corvane
