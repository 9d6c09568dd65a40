// xl/_rels/workbook.xml.rels: the style sheet and one worksheet per sheet.

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

// Lists the parts the workbook refers to and numbers them by position: sheet n gets the id rId{n}
// and a target relative to the workbook's own folder. The style sheet takes a number worked out
// from the sheet count so that it never meets a worksheet's: 99 sheets leave it at 100, 100 sheets
// move it to 101.
uint64_t styles_relationship_number(uint64_t sheet_count) {
    // Worksheets own rId1..rId{N}; 100 is the usual id and stays free below 100 sheets.
    return sheet_count < 100 ? 100 : sheet_count + 1;
}

namespace {

void relationships_start(ByteBuffer& out) {
    out.lit("<Relationships xmlns=\"");
    out.lit(ooxml::kNsPackageRelationships);
    out.lit("\">");
}

void styles_relationship(ByteBuffer& out, uint64_t id) {
    out.lit("<Relationship Id=\"rId");
    append_uint(out, id);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelStyles);
    out.lit("\" Target=\"styles.xml\"/>");
}

void worksheet_relationship(ByteBuffer& out, uint64_t n) {
    out.lit("<Relationship Id=\"rId");
    append_uint(out, n);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelWorksheet);
    out.lit("\" Target=\"worksheets/sheet");
    append_uint(out, n);
    out.lit(".xml\"/>");
}

}  // namespace

ByteBuffer write_workbook_rels_xml(const std::vector<SheetPackageInfo>& sheets) {
    ByteBuffer out(300 + 150 * sheets.size());
    out.lit(ooxml::kXmlDeclaration);
    relationships_start(out);
    styles_relationship(out, styles_relationship_number(sheets.size()));
    // These ids must equal the r:id values that write_workbook_xml gives, so both need the sheets
    // in the same order.
    for (uint64_t n = 1; n <= sheets.size(); ++n) worksheet_relationship(out, n);
    out.lit("</Relationships>");
    return out;
}

}  // namespace corvane
