// docProps/app.xml: the application properties, with the sheet names as the
// workbook's titles of parts.

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Leaves the Properties element open for write_app_xml to close after the last child. The vt
// prefix bound here is the one heading_pairs and titles_of_parts use.
void properties_start(ByteBuffer& out) {
    out.lit("<Properties xmlns=\"");
    out.lit(ooxml::kNsExtendedProperties);
    out.lit("\" xmlns:vt=\"");
    out.lit(ooxml::kNsDocPropsVTypes);
    out.lit("\">");
}

void application(ByteBuffer& out) {
    out.lit("<Application>Microsoft Excel</Application>");
    out.lit("<DocSecurity>0</DocSecurity>");
    out.lit("<ScaleCrop>false</ScaleCrop>");
}

// The vector's size of 2 counts its variants, one label and one number, not the sheets. Three
// sheets give an i4 of 3, which has to agree with the number of titles listed by titles_of_parts.
void heading_pairs(ByteBuffer& out, uint64_t sheet_count) {
    out.lit("<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
            "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
            "<vt:variant><vt:i4>");
    append_uint(out, sheet_count);
    out.lit("</vt:i4></vt:variant></vt:vector></HeadingPairs>");
}

void titles_of_parts(ByteBuffer& out, const std::vector<SheetPackageInfo>& sheets) {
    out.lit("<TitlesOfParts><vt:vector size=\"");
    append_uint(out, sheets.size());
    out.lit("\" baseType=\"lpstr\">");
    for (const auto& sheet : sheets) {
        out.lit("<vt:lpstr>");
        // A sheet name may hold & or <, which validate_sheet_name lets through, so it is escaped
        // here.
        xml_escape(out, sheet.name);
        out.lit("</vt:lpstr>");
    }
    out.lit("</vt:vector></TitlesOfParts>");
}

void trailing_flags(ByteBuffer& out) {
    out.lit("<LinksUpToDate>false</LinksUpToDate>");
    out.lit("<SharedDoc>false</SharedDoc>");
    out.lit("<AppVersion>16.0300</AppVersion>");
}

}  // namespace

ByteBuffer write_app_xml(const std::vector<SheetPackageInfo>& sheets) {
    // A starting size from the fixed text plus a share per sheet: 1080 for three sheets.
    ByteBuffer out(900 + 60 * sheets.size());
    out.lit(ooxml::kXmlDeclaration);
    properties_start(out);
    application(out);
    heading_pairs(out, sheets.size());
    titles_of_parts(out, sheets);
    trailing_flags(out);
    out.lit("</Properties>");
    return out;
}

}  // namespace corvane
