#pragma once
// sheetData of a worksheet: the caller's rows above the header, the header row,
// the data rows and the header rows inserted for tables, with the cells of
// the options in them. The data cells themselves are worksheet_cells'.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/chunk_sink.h"
#include "core/feature_specs.h"
#include "core/style_maps.h"
#include "core/write_error.h"
#include "xml/text.h"
#include "xml/worksheet_cells.h"
#include "xml/worksheet_xml.h"

namespace corvane {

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

// Bytes to reserve for the whole part, from the row count and a per-type cell
// estimate; "Type mismatch" when a string column of the first batch is not
// of its field's declared type.
Result<size_t> estimate_worksheet_size(const ArrowTable& data);

// The check of estimate_worksheet_size without the estimate, for a text
// written in chunks.
Status check_first_batch(const ArrowTable& data);

// Where the cells that cell_styles, formulas and hyperlinks name come from, in sheet order (by row, then column):
// the positions of the formula and hyperlink entries sorted by cell (empty
// when a list is in that order already) and the cell styles sorted likewise.
struct OptionSources {
    std::vector<size_t> formula_order;
    std::vector<size_t> hyperlink_order;
    std::vector<std::pair<CellKey, uint32_t>> styles;
};

// Header rows inserted for tables: row number to the names of the tables
// that start there, left to right.
using TableHeaders = std::map<uint64_t, std::vector<const NameRow*>>;

// Where sheetData puts its rows, worked out before the first byte is written
// so that the dimension covers what the rows hold.
struct SheetRowPlan {
    uint64_t first_header_row = 1;  // max(data_start_row, 1)
    uint64_t first_data_row = 1;
    uint64_t end_data_row = 1;  // the row after the last data row
    // The texts of the header row, one per column, when it is written.
    const std::vector<std::string>* header_names = nullptr;
    TableHeaders table_headers;  // only those a data row reaches
    OptionSources option_sources;
    // The bottom-right corner of every cell the sheet holds, if any.
    std::optional<CellKey> last_cell;
};

// Fails on a header_content entry or a row of names that names a column the
// sheet does not have, or a layout made for other data.
Result<SheetRowPlan> plan_sheet_rows(const WorksheetInput& in);

// Appends "<sheetData>", every row, "</sheetData>", allowing a cut after each
// row. Option cells (cell_styles, formulas, hyperlinks) take the data cells
// they name; those right of the last column follow the cells of whichever
// row they are in, those below the data get rows of their own.
// Fails on a date or time outside the supported years, a text longer than a
// cell holds (both naming the cell) or a batch whose columns do not match
// the schema.
Status write_sheet_data(SheetText& text, const WorksheetInput& in, const std::vector<ColumnRef>& refs,
                        const SheetRowPlan& plan);

}  // namespace corvane
