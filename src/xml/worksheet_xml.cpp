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

bool is_decimal(ArrowTypeId type) {
    return type == ArrowTypeId::Decimal32 || type == ArrowTypeId::Decimal64 ||
           type == ArrowTypeId::Decimal128 || type == ArrowTypeId::Decimal256;
}

// The first decimal field at or under `field` (a dictionary's values and
// a nested field's children included) whose scale does not fit, or nullptr.
const ArrowField* unfit_decimal(const ArrowField& field) {
    const ArrowField& values = field.value_field();
    if (is_decimal(values.type) && !decimal_scale_fits(values.precision, values.scale)) return &values;
    for (const ArrowField& child : values.children)
        if (const ArrowField* found = unfit_decimal(child)) return found;
    return nullptr;
}

// A decimal's text grows with its scale: a scale that leaves the range of
// spreadsheet numbers would give texts that no reader holds, of any length.
Status check_decimal_scales(const std::vector<ArrowField>& fields) {
    for (const ArrowField& field : fields) {
        const ArrowField* values = unfit_decimal(field);
        if (!values) continue;
        return WriteError::validation("Column " + echo(field.name) + " holds decimals of precision " +
                                      std::to_string(values->precision) + " and scale " +
                                      std::to_string(values->scale) +
                                      ", beyond the range of spreadsheet numbers (1e-308 to 1e308)");
    }
    return {};
}

// The data's own limits: decimal types whose values have no text, and, for a
// caller of the writer alone, columns beyond the last that has letters.
Status check_references(const WorksheetInput& in) {
    if (Status s = check_decimal_scales(in.data.fields); !s) return s;
    if (in.data.fields.size() > kMaxColumnIndex + 1)
        return WriteError::validation("Too many columns: " + std::to_string(in.data.fields.size()) +
                                      "; column letters end at ZZZZ (" +
                                      std::to_string(kMaxColumnIndex + 1) + " columns)");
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
    write_dimension(out, rows->last_cell);
    write_sheet_views(out, o);
    write_sheet_format_pr(out, o);
    write_cols(out, in.data, o);
    if (Status s = write_sheet_data(text, in, refs, *rows); !s) return s;
    write_auto_filter(out, in.layout);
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
