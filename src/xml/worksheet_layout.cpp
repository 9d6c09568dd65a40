/*
 * Writes the parts of a worksheet that surround its rows, from the tab colour down to the table
 * references. The writers share nothing but the output buffer and read their options without
 * changing them, so the caller sets the order, which the worksheet schema fixes. Column widths
 * take the longest path: write_cols asks column_width for each field, which uses the entry for
 * that name, a measured width or the default. Measuring goes through auto_column_width, which
 * samples text values and uses a fixed length for other types.
 */
#include "xml/worksheet_layout.h"

#include <algorithm>

#include "xml/text.h"
#include "xml/worksheet_rows.h"

namespace corvane {

namespace {

constexpr double kDefaultColumnWidth = 8.43;
constexpr double kDefaultRowHeight = 15.0;
constexpr double kPixelsPerChar = 7.0;
// Counts rows looked at, not values found: nulls use up the sample too.
constexpr int64_t kAutoWidthSampleRows = 100;
constexpr double kMaxAutoWidth = 100.0;

// Characters assumed for a column whose values are not looked at.
uint64_t type_width(ArrowTypeId type) {
    // These are lengths before padding: auto_column_width turns the 12 of an Int64 into 12 * 1.2 +
    // 2 = 16.4.
    switch (type) {
        case ArrowTypeId::Boolean: return 6;
        case ArrowTypeId::Int8:
        case ArrowTypeId::Int16:
        case ArrowTypeId::UInt8:
        case ArrowTypeId::UInt16: return 8;
        case ArrowTypeId::Int32:
        case ArrowTypeId::Int64:
        case ArrowTypeId::UInt32:
        case ArrowTypeId::UInt64: return 12;
        case ArrowTypeId::Float16: return 10;
        case ArrowTypeId::Float32:
        case ArrowTypeId::Float64: return 12;
        case ArrowTypeId::Timestamp: return 20;
        case ArrowTypeId::Date32:
        case ArrowTypeId::Date64: return 12;
        default: return 10;
    }
}

// Longest byte length among up to 100 sampled non-null texts of a text
// column, or of the texts a dictionary column's indices name.
uint64_t longest_sampled_value(const ArrowColumn& column, uint64_t data_start_row) {
    const int64_t length = column.length;
    // Clamped while still unsigned, so a start row past the end, however large, becomes `length`
    // and the loop runs zero times. With 250 rows and a start of 200, rows 200 to 249 are sampled.
    const int64_t start = static_cast<int64_t>(
        std::min<uint64_t>(data_start_row, static_cast<uint64_t>(length)));
    const int64_t end = std::min(start + kAutoWidthSampleRows, length);
    const bool encoded = column.type == ArrowTypeId::Dictionary;
    uint64_t longest = 0;
    for (int64_t i = start; i < end; ++i) {
        if (column.is_null(i)) continue;
        if (!encoded) {
            longest = std::max<uint64_t>(longest, text_at(column, i).size());
            continue;
        }
        // A dictionary column can be null in two places: the row's index, tested above, and the
        // entry it names, tested here before its text is read.
        const int64_t at = dictionary_index(column, i);
        if (!column.dictionary->is_null(at))
            longest = std::max<uint64_t>(longest, text_at(*column.dictionary, at).size());
    }
    return longest;
}

bool is_text(ArrowTypeId type) {
    return type == ArrowTypeId::Utf8 || type == ArrowTypeId::LargeUtf8 || type == ArrowTypeId::Utf8View;
}

double column_width(const ArrowTable& data, const SheetOptions& options, size_t k) {
    const ArrowField& field = data.fields[k];
    // Kept as a lambda so that the first batch is read only when a width really has to be
    // measured.
    auto auto_width = [&] {
        return auto_column_width(field, data.batches.front().columns[k], options.data_start_row);
    };
    // An entry for the column's name wins over the sheet-wide auto_width, and columns that share a
    // name share the entry. A pixel width is divided by 7, so 140 pixels become 20 characters.
    if (options.column_widths) {
        auto it = options.column_widths->find(field.name);
        if (it != options.column_widths->end()) {
            switch (it->second.kind) {
                case ColumnWidth::Kind::Chars: return it->second.value;
                case ColumnWidth::Kind::Pixels: return it->second.value / kPixelsPerChar;
                case ColumnWidth::Kind::Auto: return auto_width();
            }
        }
    }
    return options.auto_width ? auto_width() : kDefaultColumnWidth;
}

// `k` counts from 0 but the attributes count from 1; min and max are equal because each column
// gets an element of its own.
void write_col(ByteBuffer& out, uint64_t k, double width, bool hidden) {
    out.lit("<col min=\"");
    append_uint(out, k + 1);
    out.lit("\" max=\"");
    append_uint(out, k + 1);
    out.lit("\" width=\"");
    float_text(out, width);
    out.lit("\" customWidth=\"1\"");
    if (hidden) out.lit(" hidden=\"1\"");
    out.lit("/>");
}

void write_pane(ByteBuffer& out, const SheetOptions& options) {
    out.lit("<pane ");
    if (options.freeze_cols > 0) {
        out.lit("xSplit=\"");
        append_uint(out, options.freeze_cols);
        out.lit("\" ");
    }
    if (options.freeze_rows > 0) {
        out.lit("ySplit=\"");
        append_uint(out, options.freeze_rows);
        out.lit("\" ");
    }
    out.lit("topLeftCell=\"");
    // The first cell that scrolls. Only the row needs the + 1, since columns already count from 0:
    // one frozen row and two frozen columns give C2.
    append_cell_ref(out, options.freeze_rows + 1, options.freeze_cols);
    out.lit("\" activePane=\"bottomRight\" state=\"frozen\"/>");
}

}  // namespace

void write_sheet_pr(ByteBuffer& out, const SheetOptions& options) {
    if (!options.tab_color) return;
    out.lit("<sheetPr><tabColor rgb=\"");
    xml_escape(out, *options.tab_color);
    out.lit("\"/></sheetPr>");
}

void write_dimension(ByteBuffer& out, std::optional<CellKey> last_cell) {
    // A single cell is written as A1 rather than as a range; a corner at row 5, column 2 gives
    // A1:C5.
    if (!last_cell || (last_cell->row <= 1 && last_cell->col == 0)) {
        out.lit("<dimension ref=\"A1\"/>");
        return;
    }
    out.lit("<dimension ref=\"A1:");
    append_cell_ref(out, last_cell->row, last_cell->col);
    out.lit("\"/>");
}

void write_sheet_views(ByteBuffer& out, const SheetOptions& options) {
    out.lit("<sheetViews><sheetView workbookViewId=\"0\"");
    if (!options.gridlines_visible) out.lit(" showGridLines=\"0\"");
    if (options.zoom_scale) {
        out.lit(" zoomScale=\"");
        append_uint(out, *options.zoom_scale);
        out.push_back('"');
    }
    if (options.right_to_left) out.lit(" rightToLeft=\"1\"");
    // The start tag has been left open until here: without a pane it closes itself, otherwise it
    // must be ended before the pane is written inside it.
    if (options.freeze_rows == 0 && options.freeze_cols == 0) {
        out.lit("/></sheetViews>");
        return;
    }
    out.push_back('>');
    write_pane(out, options);
    out.lit("</sheetView></sheetViews>");
}

void write_sheet_format_pr(ByteBuffer& out, const SheetOptions& options) {
    out.lit("<sheetFormatPr defaultRowHeight=\"");
    if (options.default_row_height) {
        float_text(out, *options.default_row_height);
        // customHeight marks a height that was asked for; the built-in 15 goes out without it.
        out.lit("\" customHeight=\"1\"/>");
    } else {
        float_text(out, kDefaultRowHeight);
        out.lit("\"/>");
    }
}

double auto_column_width(const ArrowField& field, const ArrowColumn& first_batch_column,
                         uint64_t data_start_row) {
    // Lengths are in bytes, so a name or text with multi-byte UTF-8 characters counts as longer
    // than it looks.
    uint64_t m = field.name.size();
    const ArrowTypeId type = field.value_type();
    // For a dictionary column this is the type of its values, so a dictionary of texts is sampled
    // like a plain text column. If the batch's type differs from the field's, the name alone
    // decides.
    if (!is_text(type)) {
        m = std::max(m, type_width(type));
    } else if (first_batch_column.type == field.type) {
        // Offsets are only read from an array that really holds them.
        m = std::max(m, longest_sampled_value(first_batch_column, data_start_row));
    }
    // The factor and the 2 leave room around the text. 81 bytes give 99.2; from 82 on the result
    // is held at 100.
    return std::min(static_cast<double>(m) * 1.2 + 2.0, kMaxAutoWidth);
}

void write_cols(ByteBuffer& out, const ArrowTable& data, const SheetOptions& options) {
    // Any one of the three options brings out an element for every column, so hiding one column
    // also writes the default width of 8.43 for those without another.
    if (!options.auto_width && !options.column_widths && options.hidden_columns.empty()) return;
    out.lit("<cols>");
    for (size_t k = 0; k < data.fields.size(); ++k)
        write_col(out, k, column_width(data, options, k), options.hidden_columns.contains(k));
    out.lit("</cols>");
}

void write_auto_filter(ByteBuffer& out, const SheetLayout& layout) {
    if (!layout.sheet_filter) return;
    const CellRange& r = *layout.sheet_filter;
    out.lit("<autoFilter ref=\"");
    append_cell_ref(out, r.start_row, r.start_col);
    out.push_back(':');
    append_cell_ref(out, r.end_row, r.end_col);
    out.lit("\"/>");
}

void write_merge_cells(ByteBuffer& out, const SheetOptions& options) {
    if (options.merge_cells.empty()) return;
    out.lit("<mergeCells count=\"");
    append_uint(out, options.merge_cells.size());
    out.lit("\">");
    for (const CellRange& r : options.merge_cells) {
        out.lit("<mergeCell ref=\"");
        append_cell_ref(out, r.start_row, r.start_col);
        out.push_back(':');
        append_cell_ref(out, r.end_row, r.end_col);
        out.lit("\"/>");
    }
    out.lit("</mergeCells>");
}

void write_drawing(ByteBuffer& out, const SheetOptions& options) {
    if (options.charts.empty() && options.images.empty()) return;
    // Charts and images share this one drawing, and its id must match a relationship of the sheet.
    out.lit("<drawing r:id=\"rIdDraw1\"/>");
}

void write_table_parts(ByteBuffer& out, const SheetOptions& options) {
    if (options.tables.empty()) return;
    out.lit("<tableParts count=\"");
    append_uint(out, options.tables.size());
    out.lit("\">");
    // Ids run from 1 in list order, so the sheet's relationships must name its tables rIdTable1,
    // rIdTable2 and so on in that same order.
    for (size_t i = 1; i <= options.tables.size(); ++i) {
        out.lit("<tablePart r:id=\"rIdTable");
        append_uint(out, i);
        out.lit("\"/>");
    }
    out.lit("</tableParts>");
}

}  // namespace corvane
