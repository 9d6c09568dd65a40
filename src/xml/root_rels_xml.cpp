// _rels/.rels: the package's entry points (workbook and document properties).

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"

namespace corvane {

namespace {

// Type and target are taken as arrays, so their lengths reach lit at compile time; a plain pointer
// would not match this template. The id is appended without escaping.
template <size_t T, size_t G>
void relationship(ByteBuffer& out, std::string_view id, const char (&type)[T], const char (&target)[G]) {
    out.lit("<Relationship Id=\"");
    out.append(id);
    out.lit("\" Type=\"");
    out.lit(type);
    out.lit("\" Target=\"");
    out.lit(target);
    out.lit("\"/>");
}

}  // namespace

ByteBuffer write_root_rels_xml() {
    ByteBuffer out(600);
    out.lit(ooxml::kXmlDeclaration);
    out.lit("<Relationships xmlns=\"");
    out.lit(ooxml::kNsPackageRelationships);
    out.lit("\">");
    // Targets here resolve from the package root, hence no "../" as in the worksheet
    // relationships. Ids must differ within this part.
    relationship(out, "rId1", ooxml::kRelOfficeDocument, "xl/workbook.xml");
    relationship(out, "rId2", ooxml::kRelCoreProperties, "docProps/core.xml");
    relationship(out, "rId3", ooxml::kRelExtendedProperties, "docProps/app.xml");
    out.lit("</Relationships>");
    return out;
}

}  // namespace corvane
