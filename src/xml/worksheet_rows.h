#pragma once
// sheetData of a worksheet: the caller's rows above the header, the header row,
// the data rows and the header rows inserted for tables, with one cell form
// per Arrow type.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/chunk_sink.h"
#include "core/feature_specs.h"
#include "core/write_error.h"
#include "xml/text.h"
#include "xml/worksheet_xml.h"

namespace corvane {

// The A1 letters of one schema column, computed once per sheet.
struct ColumnRef {
    char letters[kMaxColumnLetters];
    uint8_t size = 0;
};

// Letters for every field; the caller has checked that they fit in four.
std::vector<ColumnRef> column_refs(const std::vector<ArrowField>& fields);

// The worksheet text as it is written: one buffer, handed to a sink whenever
// it has grown past the chunk size at a point where a cut is allowed. Without
// a sink the whole text stays in the buffer.
struct SheetText {
    ByteBuffer out;
    const ChunkSink* sink = nullptr;
    size_t chunk_bytes = std::numeric_limits<size_t>::max();

    // A cut is allowed here.
    Status boundary() {
        if (out.size() < chunk_bytes || !sink) return {};
        return (*sink)(out, false);
    }
};

// Appends '<c r="B2"' and, when a style applies, ' s="7"'; the caller closes the tag.
void append_cell_start(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style);

// ' t="inlineStr"><is><t>', the escaped text and '</t></is></c>'. A text
// that begins or ends with white space marks it as preserved, since readers
// may otherwise trim it.
void append_inline_string_rest(ByteBuffer& out, std::string_view text);

// A table's final corners: an end_row or end_col left at 0 is filled in from
// the data, and a given end_row of a table below the sheet's header grows by
// the header row inserted for it.
CellRange table_range(const TableSpec& table, uint64_t data_rows, uint64_t columns);

// Bytes to reserve for the whole part, from the row count and a per-type cell
// estimate; "Type mismatch" when a string column of the first batch is not
// of its field's declared type.
Result<size_t> estimate_worksheet_size(const ArrowTable& data);

// The check of estimate_worksheet_size without the estimate, for a text
// written in chunks.
Status check_first_batch(const ArrowTable& data);

// Appends "<sheetData>", every row, "</sheetData>", allowing a cut after each
// row. Fails on a date or time outside the supported years or on a batch
// whose columns do not match the schema.
Status write_sheet_data(SheetText& text, const WorksheetInput& in,
                        const std::vector<ColumnRef>& refs);

}  // namespace corvane
