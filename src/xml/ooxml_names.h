/*
 * Supplies the fixed identifier strings that the XML writers copy between the quotes of xmlns and
 * Type attributes, and the declaration a part opens with. A relationships writer emits a
 * declaration, then the root element with its namespace, then one entry per relationship type. The
 * strings contain no character that needs escaping in an attribute, so they go out as they stand.
 * Readers match them character by character, so a change of case or a missing slash names
 * something else.
 */
#pragma once
// Namespace and relationship-type identifiers (ECMA-376 Transitional and the
// DrawingML chart extensions). Kept as character arrays so writers can append
// them with ByteBuffer::lit without measuring them at run time.

namespace corvane::ooxml {

// Namespaces.
inline constexpr char kNsMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves relationship id attributes inside parts. The relationship types below start with this
// same text, except kRelCoreProperties.
inline constexpr char kNsRelationships[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Goes on the root element of a relationships part; write_root_rels_xml and write_sheet_rels_xml
// both use it, not kNsRelationships.
inline constexpr char kNsPackageRelationships[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char kNsContentTypes[] =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr char kNsCoreProperties[] =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
// The closing slash belongs to this name and to the next one.
inline constexpr char kNsDublinCore[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char kNsDublinCoreTerms[] = "http://purl.org/dc/terms/";
inline constexpr char kNsXmlSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kNsExtendedProperties[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr char kNsDocPropsVTypes[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr char kNsChart[] = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr char kNsDrawingMain[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr char kNsSpreadsheetDrawing[] =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr char kNsMarkupCompatibility[] =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// The date segments of the chart extensions follow no single pattern, so each name is spelled out
// whole and not built from a year.
inline constexpr char kNsChartC14[] = "http://schemas.microsoft.com/office/drawing/2007/8/2/chart";
inline constexpr char kNsChartC15[] = "http://schemas.microsoft.com/office/drawing/2012/chart";
inline constexpr char kNsChartC16[] = "http://schemas.microsoft.com/office/drawing/2014/chart";
inline constexpr char kNsChartC16r2[] = "http://schemas.microsoft.com/office/drawing/2015/06/chart";

// Relationship types.
inline constexpr char kRelOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char kRelExtendedProperties[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
// This type sits under package/2006, unlike kRelExtendedProperties under officeDocument/2006, so
// one cannot be derived from the other by swapping the last segment.
inline constexpr char kRelCoreProperties[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr char kRelStyles[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char kRelWorksheet[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr char kRelDrawing[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr char kRelChart[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr char kRelImage[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr char kRelTable[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr char kRelHyperlink[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// The XML declarations: package-level parts carry none of standalone, the
// relationship, drawing and chart parts declare themselves standalone.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Neither declaration ends in a line break; write_sheet_rels_xml adds its own. A declaration has
// to be the very first bytes of its part.
inline constexpr char kXmlDeclarationStandalone[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

}  // namespace corvane::ooxml
