/*
 * Builds the XML part of one table by passing a single ByteBuffer through the helpers in turn. The
 * start tag opens the root, the filter, column and style elements follow as its children, and the
 * closing tag comes last. Names pass through an escaping function, while fixed markup is appended
 * as it stands. The range and column names are written as given, so the caller must make them
 * agree.
 */
#include "xml/table_xml.h"

#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Columns are zero-based but rows print unchanged, so rows 1 to 5 and columns 0 to 2 give A1:C5.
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

void write_table_columns(ByteBuffer& out, const std::vector<std::string>& column_names) {
    out.lit("<tableColumns count=\"");
    append_uint(out, column_names.size());
    out.lit("\">");
    for (size_t i = 0; i < column_names.size(); ++i) {
        out.lit("<tableColumn id=\"");
        // Ids count from 1, so index 0 is written as id 1.
        append_uint(out, i + 1);
        out.lit("\" name=\"");
        // Escaped as the header cell's text is, so that both read back alike.
        xml_escape_cell_text(out, column_names[i]);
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
                           const std::vector<std::string>& column_names) {
    size_t text_bytes = table.name.size() + table.display_name.size() + table.style.size();
    // The markup around one column name takes 28 bytes plus the digits of its id, which the 40
    // covers.
    for (const std::string& name : column_names) text_bytes += name.size() + 40;
    ByteBuffer out(600 + 2 * text_bytes);
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.push_back('\n');
    write_table_start(out, table, range, n);
    // The table schema fixes this order of children: filter, columns, then style. The filter takes
    // the table's whole range, header row included.
    write_auto_filter(out, range);
    write_table_columns(out, column_names);
    write_table_style_info(out, table);
    out.lit("</table>");
    return out;
}

}  // namespace corvane
