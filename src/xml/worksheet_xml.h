#pragma once
// The worksheet part of one sheet: xl/worksheets/sheet{n}.xml.

#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/chunk_sink.h"
#include "core/sheet_layout.h"
#include "core/sheet_options.h"
#include "core/style_maps.h"
#include "core/write_error.h"

namespace corvane {

struct WorksheetInput {
    const ArrowTable& data;
    const SheetOptions& options;
    const ColumnStyleMap& column_styles;
    const CellStyleMap& cell_styles;
    const ConditionalDxfMap& conditional_dxfs;
    // Where the rows land: header, data, the tables' header rows, their
    // ranges and column names, the sheet's filter.
    const SheetLayout& layout;
    // Column index to the cell format of its type's default number format,
    // for the columns without a format of their own. Without it dates and
    // timestamps take the fixed formats and other types none.
    const ColumnStyleMap* type_styles = nullptr;
};

// The whole worksheet text, or a Validation error ("Date out of range in
// cell B7 (column 'when')", "Invalid timestamp in cell ...", "Type
// mismatch", or a rejected precondition).
Result<ByteBuffer> write_worksheet_xml(const WorksheetInput& in);

// The same text, handed to `sink` in chunks of about `chunk_bytes` cut
// between rows, the last one with last = true, so that the whole text never
// exists at once. On failure the chunks already handed over are incomplete.
Status write_worksheet_xml(const WorksheetInput& in, const ChunkSink& sink,
                           size_t chunk_bytes = kDefaultChunkBytes);

}  // namespace corvane
