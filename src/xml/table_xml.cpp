#include "xml/table_xml.h"

#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

namespace {

void append_range(ByteBuffer& out, const CellRange& range) {
    append_cell_ref(out, range.start_row, range.start_col);
    out.push_back(':');
    append_cell_ref(out, range.end_row, range.end_col);
}

void write_table_start(ByteBuffer& out, const TableSpec& table, const CellRange& range, uint64_t n) {
    out.lit("<table xmlns=\"");
    out.lit(ooxml::kNsMain);
    out.lit("\" id=\"");
    append_uint(out, n);
    out.lit("\" name=\"");
    xml_escape(out, table.name);
    out.lit("\" displayName=\"");
    xml_escape(out, table.display_name);
    out.lit("\" ref=\"");
    append_range(out, range);
    out.lit("\" totalsRowShown=\"0\">");
}

void write_auto_filter(ByteBuffer& out, const CellRange& range) {
    out.lit("<autoFilter ref=\"");
    append_range(out, range);
    out.lit("\"/>");
}

void write_table_columns(ByteBuffer& out, const CellRange& range, const std::vector<ArrowField>& fields) {
    out.lit("<tableColumns count=\"");
    append_uint(out, range.end_col - range.start_col + 1);
    out.lit("\">");
    for (uint64_t k = range.start_col; k <= range.end_col; ++k) {
        out.lit("<tableColumn id=\"");
        append_uint(out, k - range.start_col + 1);
        out.lit("\" name=\"");
        xml_escape(out, fields[k].name);
        out.lit("\"/>");
    }
    out.lit("</tableColumns>");
}

void append_flag(ByteBuffer& out, bool on) { out.push_back(on ? '1' : '0'); }

void write_table_style_info(ByteBuffer& out, const TableSpec& table) {
    out.lit("<tableStyleInfo name=\"");
    xml_escape(out, table.style);
    out.lit("\" showFirstColumn=\"");
    append_flag(out, table.show_first_column);
    out.lit("\" showLastColumn=\"");
    append_flag(out, table.show_last_column);
    out.lit("\" showRowStripes=\"");
    append_flag(out, table.show_row_stripes);
    out.lit("\" showColumnStripes=\"");
    append_flag(out, table.show_column_stripes);
    out.lit("\"/>");
}

}  // namespace

ByteBuffer write_table_xml(const TableSpec& table, const CellRange& range, uint64_t n,
                           const std::vector<ArrowField>& fields) {
    size_t text_bytes = table.name.size() + table.display_name.size() + table.style.size();
    for (uint64_t k = range.start_col; k <= range.end_col && k < fields.size(); ++k)
        text_bytes += fields[k].name.size() + 40;
    ByteBuffer out(600 + 2 * text_bytes);
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.push_back('\n');
    write_table_start(out, table, range, n);
    write_auto_filter(out, range);
    write_table_columns(out, range, fields);
    write_table_style_info(out, table);
    out.lit("</table>");
    return out;
}

}  // namespace corvane
