#include "xml/worksheet_xml.h"
#include "core/caller_text.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "xml/text.h"
#include "xml/worksheet_conditional.h"
#include "xml/worksheet_layout.h"
#include "xml/worksheet_links.h"
#include "xml/worksheet_rows.h"

namespace corvane {

namespace {

void write_root_start(ByteBuffer& out) {
    out.lit("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
}

ByteBuffer minimal_worksheet() {
    ByteBuffer out(256);
    write_root_start(out);
    out.lit("<dimension ref=\"A1\"/><sheetData/></worksheet>");
    return out;
}

// A cell named by the caller must have a row number and column letters;
// anything else would come out as a reference no reader accepts.
bool names_a_cell(uint64_t row, uint64_t col) { return row != 0 && col <= kMaxColumnIndex; }

// The refusal for a cell that fails names_a_cell.
Status check_cell(const char* option, uint64_t row, uint64_t col) {
    if (row == 0)
        return WriteError::validation(std::string(option) +
                                      " names row 0; rows are numbered from 1");
    if (col > kMaxColumnIndex)
        return WriteError::validation(std::string(option) + " names column " + std::to_string(col) +
                                      ", past the last column ZZZZ (" +
                                      std::to_string(kMaxColumnIndex) + ")");
    return {};
}

Status check_range(const char* option, uint64_t start_row, uint64_t start_col, uint64_t end_row,
                   uint64_t end_col) {
    if (Status s = check_cell(option, start_row, start_col); !s) return s;
    return check_cell(option, end_row, end_col);
}

bool is_decimal(ArrowTypeId type) {
    return type == ArrowTypeId::Decimal32 || type == ArrowTypeId::Decimal64 ||
           type == ArrowTypeId::Decimal128 || type == ArrowTypeId::Decimal256;
}

// A decimal's text grows with its scale: a scale that leaves the range of
// spreadsheet numbers would give texts that no reader holds, of any length.
Status check_decimal_scales(const std::vector<ArrowField>& fields) {
    for (const ArrowField& field : fields) {
        const ArrowField& values = field.value_field();
        if (!is_decimal(values.type) || decimal_scale_fits(values.precision, values.scale)) continue;
        return WriteError::validation("Column " + echo(field.name) + " holds decimals of precision " +
                                      std::to_string(values.precision) + " and scale " +
                                      std::to_string(values.scale) +
                                      ", beyond the range of spreadsheet numbers (1e-308 to 1e308)");
    }
    return {};
}

Status check_references(const WorksheetInput& in) {
    const SheetOptions& o = in.options;
    if (Status s = check_decimal_scales(in.data.fields); !s) return s;
    if (in.data.fields.size() > kMaxColumnIndex + 1)
        return WriteError::validation("Too many columns: " + std::to_string(in.data.fields.size()) +
                                      "; column letters end at ZZZZ (" +
                                      std::to_string(kMaxColumnIndex + 1) + " columns)");
    if (o.freeze_cols > kMaxColumnIndex)
        return WriteError::validation("freeze_cols " + std::to_string(o.freeze_cols) +
                                      " is past the last column ZZZZ");
    // The pane's top-left cell is the row after the frozen ones.
    if (o.freeze_rows == UINT64_MAX)
        return WriteError::validation("freeze_rows " + std::to_string(o.freeze_rows) +
                                      " leaves no row below the frozen ones");
    for (const CellRange& r : o.merge_cells) {
        Status s = check_range("merge_cells", r.start_row, r.start_col, r.end_row, r.end_col);
        if (!s) return s;
    }
    for (const ConditionalRule& r : o.conditional_formats) {
        Status s = check_range("conditional_formats", r.start_row, r.start_col, r.end_row, r.end_col);
        if (!s) return s;
    }
    for (const ValidationRule& r : o.data_validations) {
        Status s = check_range("data_validations", r.start_row, r.start_col, r.end_row, r.end_col);
        if (!s) return s;
    }
    // Lists that may run to a cell per row are checked without building a
    // status per cell.
    for (size_t i = 0; i < o.hyperlinks.size(); ++i)
        if (!names_a_cell(o.hyperlinks.row_at(i), o.hyperlinks.col_at(i)))
            return check_cell("hyperlinks", o.hyperlinks.row_at(i), o.hyperlinks.col_at(i));
    // Formulas and styled cells may lie beside or below the data, where
    // they are written with references of their own.
    for (size_t i = 0; i < o.formulas.size(); ++i)
        if (!names_a_cell(o.formulas.row_at(i), o.formulas.col_at(i)))
            return check_cell("formulas", o.formulas.row_at(i), o.formulas.col_at(i));
    for (const auto& [cell, xf] : in.cell_styles)
        if (!names_a_cell(cell.row, cell.col)) return check_cell("cell_styles", cell.row, cell.col);
    return {};
}

// Every element in document order. A cut is allowed after each row and
// after each element that follows the rows.
Status write_worksheet(const WorksheetInput& in, SheetText& text) {
    const SheetOptions& o = in.options;
    const std::vector<ColumnRef> refs = column_refs(in.data.fields);
    auto rows = plan_sheet_rows(in);
    if (!rows) return rows.error();
    ByteBuffer& out = text.out;
    write_root_start(out);
    write_sheet_pr(out, o);
    write_dimension(out, in.data, o, rows->outside_corner);
    write_sheet_views(out, o);
    write_sheet_format_pr(out, o);
    write_cols(out, in.data, o);
    if (Status s = write_sheet_data(text, in, refs, *rows); !s) return s;
    write_auto_filter(out, in.data, o, in.table_ranges);
    write_merge_cells(out, o);
    if (Status s = text.boundary(); !s) return s;
    write_conditional_formatting(out, o.conditional_formats, in.conditional_dxfs);
    write_data_validations(out, o.data_validations);
    if (Status s = text.boundary(); !s) return s;
    write_hyperlinks(out, o.hyperlinks);
    write_drawing(out, o);
    write_table_parts(out, o);
    out.lit("</worksheet>");
    return {};
}

}  // namespace

Result<ByteBuffer> write_worksheet_xml(const WorksheetInput& in) {
    if (in.data.batches.empty() || in.data.fields.empty()) return minimal_worksheet();
    if (Status s = check_references(in); !s) return s.error();
    auto size = estimate_worksheet_size(in.data);
    if (!size) return size.error();
    SheetText text{ByteBuffer(*size)};
    if (Status s = write_worksheet(in, text); !s) return s.error();
    return std::move(text.out);
}

Status write_worksheet_xml(const WorksheetInput& in, const ChunkSink& sink, size_t chunk_bytes) {
    if (in.data.batches.empty() || in.data.fields.empty()) {
        ByteBuffer minimal = minimal_worksheet();
        return sink(minimal, true);
    }
    if (Status s = check_references(in); !s) return s;
    if (Status s = check_first_batch(in.data); !s) return s;
    // A chunk is cut only after the row that crosses the size, so leave room
    // for that row; a small sheet gets a buffer of about its own size.
    const uint64_t rough_size = 4096 + in.data.total_rows() * in.data.fields.size() * 64;
    SheetText text{ByteBuffer(std::min<uint64_t>(rough_size, chunk_bytes + chunk_bytes / 4)), &sink,
                   chunk_bytes};
    if (Status s = write_worksheet(in, text); !s) return s;
    return sink(text.out, true);
}

}  // namespace corvane
