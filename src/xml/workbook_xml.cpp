// xl/workbook.xml: the sheet list, each sheet tied to its worksheet part by
// the relationship of the same number.

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Builds the workbook part front to back in one buffer, each helper appending one complete element
// except this one, whose opening tag write_workbook_xml closes at the end. The order of the calls
// is the order the schema prescribes for the children of workbook, so a new element has to go in
// at its proper place. A sheet's position in the vector is its only identity here.
void workbook_start(ByteBuffer& out) {
    out.lit("<workbook xmlns=\"");
    out.lit(ooxml::kNsMain);
    out.lit("\" xmlns:r=\"");
    out.lit(ooxml::kNsRelationships);
    out.lit("\">");
}

void file_version(ByteBuffer& out) {
    out.lit("<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"22621\"/>");
}

void workbook_pr(ByteBuffer& out) { out.lit("<workbookPr defaultThemeVersion=\"166925\"/>"); }

void book_views(ByteBuffer& out) {
    out.lit("<bookViews><workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"28800\" "
            "windowHeight=\"12600\"/></bookViews>");
}

void sheet(ByteBuffer& out, std::string_view name, uint64_t n) {
    out.lit("<sheet name=\"");
    // The name is free text: a raw & or < in it would make the whole part malformed.
    xml_escape(out, name);
    out.lit("\" sheetId=\"");
    append_uint(out, n);
    out.lit("\" r:id=\"rId");
    append_uint(out, n);
    out.lit("\"/>");
}

void sheets_list(ByteBuffer& out, const std::vector<SheetPackageInfo>& sheets) {
    out.lit("<sheets>");
    for (uint64_t n = 1; n <= sheets.size(); ++n) sheet(out, sheets[n - 1].name, n);
    out.lit("</sheets>");
}

// Each sheet's filter under the name spreadsheet programs give it: some
// readers take a sheet's filter only from that name.
void defined_names(ByteBuffer& out, const std::vector<SheetPackageInfo>& sheets) {
    // Set by the first sheet with a filter, so that the list is opened once, and not at all in a
    // workbook without filters.
    bool any = false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (!sheets[i].filter) continue;
        if (!any) out.lit("<definedNames>");
        any = true;
        const CellRange& r = *sheets[i].filter;
        out.lit("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"");
        // Counts from 0, unlike sheetId and r:id: the third sheet has localSheetId 2 but sheetId
        // 3.
        append_uint(out, i);
        out.lit("\" hidden=\"1\">&apos;");
        xml_escape(out, sheets[i].name);
        // The dollar signs make the reference absolute: a filter over A1 to D20 on a sheet called
        // Data ends up as 'Data'!$A$1:$D$20. Rows are written as they are, so the range must
        // already count them from 1.
        out.lit("&apos;!$");
        out.append(column_letters(r.start_col));
        out.push_back('$');
        append_uint(out, r.start_row);
        out.lit(":$");
        out.append(column_letters(r.end_col));
        out.push_back('$');
        append_uint(out, r.end_row);
        out.lit("</definedName>");
    }
    if (any) out.lit("</definedNames>");
}

void calc_pr(ByteBuffer& out) { out.lit("<calcPr calcId=\"191029\"/>"); }

}  // namespace

ByteBuffer write_workbook_xml(const std::vector<SheetPackageInfo>& sheets) {
    ByteBuffer out(500 + 80 * sheets.size());
    out.lit(ooxml::kXmlDeclaration);
    workbook_start(out);
    file_version(out);
    workbook_pr(out);
    book_views(out);
    sheets_list(out, sheets);
    defined_names(out, sheets);
    calc_pr(out);
    out.lit("</workbook>");
    return out;
}

}  // namespace corvane
