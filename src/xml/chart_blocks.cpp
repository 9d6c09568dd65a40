/*
 * Supplies the DrawingML fragments that chart parts have in common: text bodies, fills, fonts,
 * lines, data labels and axis titles. The small functions each append one fragment, and
 * write_data_labels and write_axis_title assemble them into whole elements. Some fragments are
 * only half an element: the run property writers open a:defRPr, and the fill and fonts must follow
 * before it is closed. All of them append straight to the caller's buffer, so the order of calls
 * is the order of the XML.
 */
#include "xml/chart_blocks.h"

#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

namespace {

// The three bodies of single-line chart text differ only in their rotation.
void write_body_turned(ByteBuffer& out, std::string_view rotation) {
    out.lit("<a:bodyPr rot=\"");
    out.append(rotation);
    out.lit("\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\""
            " wrap=\"square\" anchor=\"ctr\" anchorCtr=\"1\"/>\n");
}

}  // namespace

void write_horizontal_body(ByteBuffer& out) { write_body_turned(out, "0"); }

// Angles are in 60000ths of a degree, so -5400000 is -90 degrees: the text reads from bottom to
// top.
void write_rotated_body(ByteBuffer& out) { write_body_turned(out, "-5400000"); }

void write_tick_label_body(ByteBuffer& out) { write_body_turned(out, "-60000000"); }

void write_label_body(ByteBuffer& out) {
    // Insets are in EMU, 12700 to the point: 3 points at the sides, 1.5 above and below. spAutoFit
    // fits the box to its text.
    out.lit("<a:bodyPr rot=\"0\" spcFirstLastPara=\"1\" vertOverflow=\"ellipsis\" vert=\"horz\""
            " wrap=\"square\" lIns=\"38100\" tIns=\"19050\" rIns=\"38100\" bIns=\"19050\""
            " anchor=\"ctr\" anchorCtr=\"1\"><a:spAutoFit/></a:bodyPr>\n");
}

// The package has no theme part, and readers without one draw a scheme colour
// as nothing at all; so the chart names the default theme's colours by value
// (dark text 000000, light background FFFFFF), with the same modifiers.

void write_default_text_fill(ByteBuffer& out) {
    out.lit("<a:solidFill><a:srgbClr val=\"000000\"><a:lumMod val=\"65000\"/>"
            "<a:lumOff val=\"35000\"/></a:srgbClr></a:solidFill>\n");
}

void write_label_text_fill(ByteBuffer& out) {
    out.lit("<a:solidFill><a:srgbClr val=\"000000\"><a:lumMod val=\"75000\"/>"
            "<a:lumOff val=\"25000\"/></a:srgbClr></a:solidFill>\n");
}

void write_color_text_fill(ByteBuffer& out, std::string_view rgb) {
    out.lit("<a:solidFill><a:srgbClr val=\"");
    // The colour is the caller's own string and lands inside an attribute, hence the escaping.
    xml_escape(out, rgb);
    out.lit("\"/></a:solidFill>\n");
}

void write_text_fill(ByteBuffer& out, const std::optional<std::string>& rgb) {
    if (rgb)
        write_color_text_fill(out, *rgb);
    else
        write_default_text_fill(out);
}

void write_font_faces(ByteBuffer& out) {
    out.lit("<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/>\n");
}

void write_no_fill_shape(ByteBuffer& out) {
    out.lit("<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln><a:effectLst/></c:spPr>\n");
}

void write_grid_line(ByteBuffer& out) {
    // The width is in EMU: 9525 is three quarters of a point.
    out.lit("<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">\n"
            "<a:solidFill><a:srgbClr val=\"000000\"><a:lumMod val=\"15000\"/>"
            "<a:lumOff val=\"85000\"/></a:srgbClr></a:solidFill>\n"
            "<a:round/></a:ln>\n");
}

// Opens a:defRPr and leaves it open, so the caller has to add the fill and fonts and write the
// closing tag. sz counts hundredths of a point, making this 9 points.
void write_small_run_properties(ByteBuffer& out) {
    out.lit("<a:defRPr sz=\"900\" b=\"0\" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\""
            " baseline=\"0\">\n");
}

namespace {

void write_data_label_text_properties(ByteBuffer& out) {
    out.lit("<c:txPr>\n");
    write_label_body(out);
    out.lit("<a:lstStyle/>\n<a:p>\n<a:pPr>\n");
    write_small_run_properties(out);
    write_label_text_fill(out);
    write_font_faces(out);
    out.lit("</a:defRPr>\n</a:pPr>\n<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:txPr>\n");
}

// The flags are written out even when labels are off: show decides showVal alone, and the other
// kinds of label content stay 0.
void write_data_label_flags(ByteBuffer& out, bool show) {
    out.lit("<c:dLblPos val=\"ctr\"/>\n<c:showLegendKey val=\"0\"/>\n");
    if (show)
        out.lit("<c:showVal val=\"1\"/>\n");
    else
        out.lit("<c:showVal val=\"0\"/>\n");
    out.lit("<c:showCatName val=\"0\"/>\n<c:showSerName val=\"0\"/>\n<c:showPercent val=\"0\"/>\n"
            "<c:showBubbleSize val=\"0\"/>\n<c:showLeaderLines val=\"0\"/>\n");
}

// Leader lines for newer readers, in an extension that older ones skip. An
// extension holds exactly one element, so the lines keep their default look.
void write_leader_lines_extension(ByteBuffer& out) {
    out.lit("<c:extLst><c:ext uri=\"{CE6537A1-D6FC-4f65-9D91-7224C49458BB}\" xmlns:c15=\"");
    out.lit(ooxml::kNsChartC15);
    out.lit("\"><c15:showLeaderLines val=\"1\"/></c:ext></c:extLst>\n");
}

void write_axis_title_run_properties(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<a:defRPr sz=\"");
    // The size is passed on in hundredths of a point, so the default of 1000 is 10 points and a
    // 12-point title needs 1200.
    append_uint(out, chart.axis_title_font_size.value_or(1000));
    // Both literals begin with the quote that closes the sz attribute.
    if (chart.axis_title_bold)
        out.lit("\" b=\"1\"");
    else
        out.lit("\" b=\"0\"");
    out.lit(" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" baseline=\"0\">\n");
    write_text_fill(out, chart.axis_title_color);
    write_font_faces(out);
    out.lit("</a:defRPr>\n");
}

}  // namespace

// The schema fixes this order: shape, text, position and flags, with the extension last.
void write_data_labels(ByteBuffer& out, bool show) {
    out.lit("<c:dLbls>\n");
    write_no_fill_shape(out);
    write_data_label_text_properties(out);
    write_data_label_flags(out, show);
    write_leader_lines_extension(out);
    out.lit("</c:dLbls>\n");
}

void write_axis_title(ByteBuffer& out, std::string_view text, const ChartSpec& chart, TitleBody body) {
    out.lit("<c:title>\n<c:tx><c:rich>\n");
    // Rotation affects only the text body; the rest of the title is the same for both kinds.
    if (body == TitleBody::Rotated)
        write_rotated_body(out);
    else
        write_horizontal_body(out);
    out.lit("<a:lstStyle/>\n<a:p>\n<a:pPr>\n");
    write_axis_title_run_properties(out, chart);
    out.lit("</a:pPr>\n<a:r>\n<a:rPr lang=\"en-US\"/>\n<a:t>");
    xml_escape(out, text);
    // An overlay of 0 keeps the title from being drawn over the plot area.
    out.lit("</a:t>\n</a:r>\n<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:rich></c:tx>\n"
            "<c:overlay val=\"0\"/>\n");
    write_no_fill_shape(out);
    out.lit("</c:title>\n");
}

}  // namespace corvane
