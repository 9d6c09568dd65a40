// xl/drawings/drawing{n}.xml: one two-cell anchor per chart frame and per
// picture, filling the rectangle between the top-left corners of its from and
// to cells (offsets and extents 0, pictures stretched); and the drawing's
// relationships to its chart and media parts. One element per line.

#include "xml/drawing_xml.h"

#include <string_view>

#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Writes a drawing part and its relationships part as two separate texts that must agree. Both
// number charts and pictures from 1 in list order, and the ids rIdChart{k} and rIdImage{k} built
// from those numbers are the only tie between them, so both calls need the same pictures in the
// same order and the matching chart count. In the drawing, each object goes through the same three
// steps: open the anchor, write the frame or picture, close the anchor.
void drawing_start(ByteBuffer& out) {
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.lit("\n<xdr:wsDr xmlns:xdr=\"");
    out.lit(ooxml::kNsSpreadsheetDrawing);
    out.lit("\" xmlns:a=\"");
    out.lit(ooxml::kNsDrawingMain);
    out.lit("\">\n");
}

// The from or to cell of an anchor, zero-based as stored.
template <size_t N>
void anchor_cell(ByteBuffer& out, const char (&tag)[N], uint64_t col, uint64_t row) {
    out.lit("<xdr:");
    out.lit(tag);
    out.lit(">\n<xdr:col>");
    append_uint(out, col);
    out.lit("</xdr:col>\n<xdr:colOff>0</xdr:colOff>\n<xdr:row>");
    append_uint(out, row);
    out.lit("</xdr:row>\n<xdr:rowOff>0</xdr:rowOff>\n</xdr:");
    out.lit(tag);
    out.lit(">\n");
}

// Works for charts and pictures alike, since it reads just the four cell positions. The anchor
// element stays open: the caller adds one object and then calls anchor_end. A from_col of 1 and
// from_row of 2 mean cell B3.
template <class Spec>
void anchor_start(ByteBuffer& out, const Spec& spec) {
    out.lit("<xdr:twoCellAnchor>\n");
    anchor_cell(out, "from", spec.from_col, spec.from_row);
    anchor_cell(out, "to", spec.to_col, spec.to_row);
}

// The format wants clientData after the anchored object, even when it is empty.
void anchor_end(ByteBuffer& out) { out.lit("<xdr:clientData/>\n</xdr:twoCellAnchor>\n"); }

// xdr:cNvPr: the object id, unique in the drawing, and "Chart k" or "Image k".
template <size_t N>
void object_name(ByteBuffer& out, uint64_t id, const char (&kind)[N], uint64_t k) {
    // The id and k count differently: with two charts and one picture numbered from id 1, the
    // picture gets id 3 but the name "Image 1".
    out.lit("<xdr:cNvPr id=\"");
    append_uint(out, id);
    out.lit("\" name=\"");
    out.lit(kind);
    out.push_back(' ');
    append_uint(out, k);
    out.lit("\"/>\n");
}

void zero_offset_and_extent(ByteBuffer& out) { out.lit("<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"0\" cy=\"0\"/>\n"); }

// The chart namespace is written twice for two purposes: as the uri it tells the reader what kind
// of graphic follows, and as xmlns:c it declares the prefix of the reference. The r:id must equal
// the Id that chart_relationship writes for the same k.
void chart_reference(ByteBuffer& out, uint64_t k) {
    out.lit("<a:graphic>\n<a:graphicData uri=\"");
    out.lit(ooxml::kNsChart);
    out.lit("\">\n<c:chart xmlns:c=\"");
    out.lit(ooxml::kNsChart);
    out.lit("\" xmlns:r=\"");
    out.lit(ooxml::kNsRelationships);
    out.lit("\" r:id=\"rIdChart");
    append_uint(out, k);
    out.lit("\"/>\n</a:graphicData>\n</a:graphic>\n");
}

void graphic_frame(ByteBuffer& out, uint64_t id, uint64_t k) {
    out.lit("<xdr:graphicFrame macro=\"\">\n<xdr:nvGraphicFramePr>\n");
    object_name(out, id, "Chart", k);
    out.lit("<xdr:cNvGraphicFramePr/>\n</xdr:nvGraphicFramePr>\n<xdr:xfrm>\n");
    zero_offset_and_extent(out);
    out.lit("</xdr:xfrm>\n");
    chart_reference(out, k);
    out.lit("</xdr:graphicFrame>\n");
}

// noChangeAspect asks the spreadsheet program to keep the picture's proportions when a user
// resizes it.
void picture_properties(ByteBuffer& out, uint64_t id, uint64_t k) {
    out.lit("<xdr:nvPicPr>\n");
    object_name(out, id, "Image", k);
    out.lit("<xdr:cNvPicPr>\n<a:picLocks noChangeAspect=\"1\"/>\n</xdr:cNvPicPr>\n</xdr:nvPicPr>\n");
}

// The r:embed id must equal the Id that image_relationship writes for the same k. The empty
// fillRect has no insets, so the picture covers its whole rectangle.
void blip_fill(ByteBuffer& out, uint64_t k) {
    out.lit("<xdr:blipFill>\n<a:blip xmlns:r=\"");
    out.lit(ooxml::kNsRelationships);
    out.lit("\" r:embed=\"rIdImage");
    append_uint(out, k);
    out.lit("\"/>\n<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</xdr:blipFill>\n");
}

void shape_properties(ByteBuffer& out) {
    out.lit("<xdr:spPr>\n<a:xfrm>\n");
    zero_offset_and_extent(out);
    out.lit("</a:xfrm>\n<a:prstGeom prst=\"rect\">\n<a:avLst/>\n</a:prstGeom>\n</xdr:spPr>\n");
}

void picture(ByteBuffer& out, uint64_t id, uint64_t k) {
    out.lit("<xdr:pic>\n");
    picture_properties(out, id, k);
    blip_fill(out, k);
    shape_properties(out);
    out.lit("</xdr:pic>\n");
}

// Chart frames, then pictures; object ids run on from first_id over both.
ByteBuffer drawing(const std::vector<ChartSpec>& charts, const std::vector<ImageSpec>& images,
                   uint64_t first_id) {
    // A size guess of 1000 bytes for each object plus 2000 for the surrounding text.
    ByteBuffer out((charts.size() + images.size()) * 1000 + 2000);
    drawing_start(out);
    uint64_t id = first_id;
    // k starts at 1 because it goes into names and relationship ids; the list index is k - 1.
    for (uint64_t k = 1; k <= charts.size(); ++k) {
        anchor_start(out, charts[k - 1]);
        graphic_frame(out, id++, k);
        anchor_end(out);
    }
    // k starts again at 1 for the pictures while id carries on, which keeps object ids unique
    // across both kinds.
    for (uint64_t k = 1; k <= images.size(); ++k) {
        anchor_start(out, images[k - 1]);
        picture(out, id++, k);
        anchor_end(out);
    }
    out.lit("</xdr:wsDr>");
    return out;
}

void relationships_start(ByteBuffer& out) {
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.lit("\n<Relationships xmlns=\"");
    out.lit(ooxml::kNsPackageRelationships);
    out.lit("\">\n");
}

void chart_relationship(ByteBuffer& out, uint64_t k, uint64_t chart_number) {
    out.lit("<Relationship Id=\"rIdChart");
    append_uint(out, k);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelChart);
    out.lit("\" Target=\"../charts/chart");
    append_uint(out, chart_number);
    out.lit(".xml\"/>\n");
}

// The extension is the one piece of free text in this part, so it alone is escaped; the rest is
// numbers and fixed text.
void image_relationship(ByteBuffer& out, uint64_t k, uint64_t image_number, std::string_view extension) {
    out.lit("<Relationship Id=\"rIdImage");
    append_uint(out, k);
    out.lit("\" Type=\"");
    out.lit(ooxml::kRelImage);
    out.lit("\" Target=\"../media/image");
    append_uint(out, image_number);
    out.push_back('.');
    xml_escape(out, extension);
    out.lit("\"/>\n");
}

}  // namespace

ByteBuffer write_drawing_xml(const std::vector<ChartSpec>& charts, const std::vector<ImageSpec>& images) {
    return drawing(charts, images, 1);
}

// Only the object ids start at 1001; the names and relationship ids still begin at "Chart 1" and
// rIdChart1.
ByteBuffer write_charts_only_drawing_xml(const std::vector<ChartSpec>& charts) { return drawing(charts, {}, 1001); }

// media_numbers needs an entry for each picture, as it is indexed without a check. With
// first_chart_number 4 and two charts, rIdChart1 leads to chart4.xml and rIdChart2 to chart5.xml.
// Without charts and pictures the result is an empty Relationships element.
ByteBuffer write_drawing_rels_xml(uint64_t chart_count, const std::vector<ImageSpec>& images,
                                  uint64_t first_chart_number, const std::vector<uint64_t>& media_numbers) {
    ByteBuffer out((chart_count + images.size()) * 150 + 300);
    relationships_start(out);
    for (uint64_t k = 1; k <= chart_count; ++k) chart_relationship(out, k, first_chart_number + k - 1);
    for (uint64_t k = 1; k <= images.size(); ++k)
        image_relationship(out, k, media_numbers[k - 1], images[k - 1].extension);
    out.lit("</Relationships>");
    return out;
}

}  // namespace corvane
