// xl/worksheets/_rels/sheet{n}.xml.rels: the targets a worksheet refers to by
// relationship id (hyperlinks out of the workbook, tables, its drawing). Unlike the
// package-level parts it is written one relationship per line.

#include "xml/hyperlink_target.h"
#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

namespace {

void relationships_start(ByteBuffer& out) {
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.lit("\n<Relationships xmlns=\"");
    out.lit(ooxml::kNsPackageRelationships);
    out.lit("\">\n");
}

void hyperlink_relationship(ByteBuffer& out, uint64_t i, std::string_view url) {
    out.lit("<Relationship Id=\"rId");
    append_uint(out, i);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelHyperlink);
    out.lit("\" Target=\"");
    append_uri(out, url);
    out.lit("\" TargetMode=\"External\"/>\n");
}

void table_relationship(ByteBuffer& out, uint64_t k, uint64_t table_number) {
    out.lit("<Relationship Id=\"rIdTable");
    append_uint(out, k);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelTable);
    out.lit("\" Target=\"../tables/table");
    append_uint(out, table_number);
    out.lit(".xml\"/>\n");
}

void drawing_relationship(ByteBuffer& out, uint64_t drawing_number) {
    out.lit("<Relationship Id=\"rIdDraw1\" Type=\"");
    out.lit(ooxml::kRelDrawing);
    out.lit("\" Target=\"../drawings/drawing");
    append_uint(out, drawing_number);
    out.lit(".xml\"/>\n");
}

}  // namespace

ByteBuffer write_sheet_rels_xml(const CellTextList<Hyperlink>& hyperlinks,
                                uint64_t first_table_number, uint64_t table_count,
                                std::optional<uint64_t> drawing_number) {
    size_t url_bytes = 0;
    for (const Hyperlink link : hyperlinks) url_bytes += link.url.size();
    ByteBuffer out(300 + 200 * (hyperlinks.size() + table_count) + url_bytes);

    relationships_start(out);
    // A link into the workbook has no relationship; the others keep the
    // number of their place in the list.
    for (uint64_t i = 1; i <= hyperlinks.size(); ++i) {
        const std::string_view url = hyperlinks.text_at(i - 1);
        if (!workbook_location(url)) hyperlink_relationship(out, i, url);
    }
    for (uint64_t k = 1; k <= table_count; ++k) table_relationship(out, k, first_table_number + k - 1);
    if (drawing_number) drawing_relationship(out, *drawing_number);
    out.lit("</Relationships>");
    return out;
}

}  // namespace corvane
