// docProps/core.xml. The dates are fixed so that the same input always gives
// the same archive, byte for byte.

#include "xml/ooxml_names.h"
#include "xml/package_xml.h"

namespace corvane {

namespace {

// Builds the core properties part in one buffer: a root element that declares the prefixes, then
// creator, last modifier and two dates, then the closing tag. The helpers append in call order and
// check nothing, so the root start has to come first and the closing tag last.
void core_properties_start(ByteBuffer& out) {
    out.lit("<cp:coreProperties xmlns:cp=\"");
    out.lit(ooxml::kNsCoreProperties);
    out.lit("\" xmlns:dc=\"");
    out.lit(ooxml::kNsDublinCore);
    out.lit("\" xmlns:dcterms=\"");
    out.lit(ooxml::kNsDublinCoreTerms);
    out.lit("\" xmlns:xsi=\"");
    out.lit(ooxml::kNsXmlSchemaInstance);
    out.lit("\">");
}

void creator(ByteBuffer& out) { out.lit("<dc:creator>corvane</dc:creator>"); }

void last_modified_by(ByteBuffer& out) { out.lit("<cp:lastModifiedBy>corvane</cp:lastModifiedBy>"); }

void created(ByteBuffer& out) {
    // The xsi:type value is itself a prefixed name, so this element needs both xsi and dcterms
    // declared on the root.
    out.lit("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-01T00:00:00Z</dcterms:created>");
}

void modified(ByteBuffer& out) {
    out.lit("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2020-01-01T00:00:00Z</dcterms:modified>");
}

}  // namespace

ByteBuffer write_core_xml() {
    ByteBuffer out(800);
    out.lit(ooxml::kXmlDeclaration);
    core_properties_start(out);
    creator(out);
    last_modified_by(out);
    created(out);
    modified(out);
    out.lit("</cp:coreProperties>");
    return out;
}

}  // namespace corvane
