// The chart part: chart space, style, title, plot area (plot and axes),
// legend and the closing settings, in document order.

#include "xml/chart_xml.h"

#include <algorithm>
#include <string>

#include "xml/chart_axes.h"
#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"
#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Leaves c:chartSpace open for write_chart_xml to close. The prefixes c, a, r and c16r2 are
// declared here for the whole part, while mc, c14 and c16 are declared on the elements that use
// them.
void write_chart_space_start(ByteBuffer& out) {
    out.lit(ooxml::kXmlDeclarationStandalone);
    out.lit("\n<c:chartSpace xmlns:c=\"");
    out.lit(ooxml::kNsChart);
    out.lit("\" xmlns:a=\"");
    out.lit(ooxml::kNsDrawingMain);
    out.lit("\" xmlns:r=\"");
    out.lit(ooxml::kNsRelationships);
    out.lit("\" xmlns:c16r2=\"");
    out.lit(ooxml::kNsChartC16r2);
    out.lit("\"><c:date1904 val=\"0\"/>\n<c:lang val=\"en-US\"/>\n<c:roundedCorners val=\"0\"/>\n");
}

// Styles come in two numberings: 1 to 48 for older readers, 101 to 148 for
// newer ones, each style n of the first being 100 + n of the second. Either
// spelling gives both; a number in neither range names no style and is left
// out, since readers refuse a chart whose style is out of range.
void write_style(ByteBuffer& out, uint32_t style) {
    const bool older = style >= 1 && style <= 48;
    const bool newer = style >= 101 && style <= 148;
    if (!older && !newer) return;
    // Both spellings meet at the low number: 102 becomes 2 and 2 stays 2, so either way c14:style
    // gets 102 and c:style gets 2. The range test above keeps the subtraction from wrapping.
    const uint32_t classic = newer ? style - 100 : style;
    out.lit("<mc:AlternateContent xmlns:mc=\"");
    out.lit(ooxml::kNsMarkupCompatibility);
    out.lit("\"><mc:Choice Requires=\"c14\" xmlns:c14=\"");
    out.lit(ooxml::kNsChartC14);
    out.lit("\"><c14:style val=\"");
    append_uint(out, classic + 100);
    out.lit("\"/></mc:Choice><mc:Fallback><c:style val=\"");
    append_uint(out, classic);
    out.lit("\"/></mc:Fallback></mc:AlternateContent>\n");
}

// Continues an a:pPr that the caller has just opened and closes it, so callers go on directly with
// the paragraph's content. Sizes are in hundredths of a point and a given one is written
// unchanged; the default 1400 is 14 points.
void write_title_run_properties(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<a:defRPr sz=\"");
    append_uint(out, chart.title_font_size.value_or(1400));
    out.lit("\" b=\"0\" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" spc=\"0\""
            " baseline=\"0\">\n");
    write_text_fill(out, chart.title_color);
    write_font_faces(out);
    out.lit("</a:defRPr>\n</a:pPr>\n");
}

void write_title_rich_text(ByteBuffer& out, const ChartSpec& chart, std::string_view title) {
    out.lit("<c:tx><c:rich>\n");
    write_horizontal_body(out);
    out.lit("<a:lstStyle/>\n<a:p><a:pPr>\n");
    write_title_run_properties(out, chart);
    // The default run properties just written say b="0" whatever the chart asks for, so a bold
    // title rests on the b="1" of this run, which overrides them.
    if (chart.title_bold)
        out.lit("<a:r>\n<a:rPr lang=\"en-US\" b=\"1\"/>\n<a:t>");
    else
        out.lit("<a:r>\n<a:rPr lang=\"en-US\"/>\n<a:t>");
    xml_escape(out, title);
    out.lit("</a:t>\n</a:r>\n</a:p>\n</c:rich></c:tx>\n");
}

// Formatting without text: the paragraph ends in a:endParaRPr where the rich text has its run.
// Both take size and colour from write_title_run_properties, so the two cannot drift apart.
void write_title_text_properties(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:txPr>\n");
    write_horizontal_body(out);
    out.lit("<a:lstStyle/>\n<a:p><a:pPr>\n");
    write_title_run_properties(out, chart);
    out.lit("<a:endParaRPr lang=\"en-US\"/>\n</a:p>\n</c:txPr>\n");
}

// The schema fixes the order of the children: text, overlay, shape, text properties.
void write_title(ByteBuffer& out, const ChartSpec& chart, std::string_view title) {
    out.lit("<c:title>\n");
    write_title_rich_text(out, chart, title);
    out.lit("<c:overlay val=\"0\"/>\n");
    write_no_fill_shape(out);
    write_title_text_properties(out, chart);
    out.lit("</c:title>\n");
}

// The schema wants the layout first, then the plot, its axes and last the shape. The axes must
// carry the ids that write_axis_ids puts into the plot, or the plot would refer to axes that do
// not exist.
void write_plot_area(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:plotArea>\n<c:layout/>\n");
    write_plot(out, chart, sheet);
    write_axes(out, chart);
    if (chart.chart_type != ChartType::Pie && chart.chart_type != ChartType::Scatter)
        write_no_fill_shape(out);
    out.lit("</c:plotArea>\n");
}

void write_legend(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:legend>\n<c:legendPos val=\"r\"/>\n<c:overlay val=\"0\"/>\n");
    write_no_fill_shape(out);
    out.lit("<c:txPr>\n");
    write_horizontal_body(out);
    out.lit("<a:lstStyle/>\n<a:p><a:pPr>\n<a:defRPr sz=\"");
    append_uint(out, chart.legend_font_size.value_or(900));
    // The quote that closes sz is the first character of both literals, so one of them has to
    // follow the number directly.
    if (chart.legend_bold)
        out.lit("\" b=\"1\"");
    else
        out.lit("\" b=\"0\"");
    out.lit(" i=\"0\" u=\"none\" strike=\"noStrike\" kern=\"1200\" baseline=\"0\">\n");
    write_default_text_fill(out);
    write_font_faces(out);
    out.lit("</a:defRPr>\n</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n</c:txPr>\n</c:legend>\n");
}

// Areas drop to zero over empty cells; lines and bars leave a gap.
void write_chart_end(ByteBuffer& out, const ChartSpec& chart) {
    // Ends c:chart, which write_chart_xml opened, so whatever is written afterwards belongs to the
    // chart space. Pie and scatter charts take the gap branch too.
    out.lit("<c:plotVisOnly val=\"1\"/>\n");
    if (chart.chart_type == ChartType::Area)
        out.lit("<c:dispBlanksAs val=\"zero\"/>\n");
    else
        out.lit("<c:dispBlanksAs val=\"gap\"/>\n");
    out.lit("<c:showDLblsOverMax val=\"0\"/>\n</c:chart>\n");
}

// Stands outside c:chart and so gives the background and border of the whole chart, not of the
// plot area.
void write_chart_space_shape(ByteBuffer& out) {
    out.lit("<c:spPr>\n<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>\n");
    write_grid_line(out);
    out.lit("<a:effectLst/>\n</c:spPr>\n");
}

void write_chart_space_text_properties(ByteBuffer& out) {
    out.lit("<c:txPr><a:bodyPr/><a:lstStyle/>\n"
            "<a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n</c:txPr>\n");
}

void write_print_settings(ByteBuffer& out) {
    out.lit("<c:printSettings>\n<c:headerFooter/>\n"
            "<c:pageMargins b=\"0.75\" l=\"0.7\" r=\"0.7\" t=\"0.75\" header=\"0.3\" footer=\"0.3\"/>\n"
            "<c:pageSetup/>\n</c:printSettings>\n");
}

}  // namespace

// The calls follow the element order of the schema, which readers rely on: style before c:chart,
// then shape, text properties and print settings. Title, style and legend are left out entirely
// when the chart does not ask for them.
ByteBuffer write_chart_xml(const ChartSpec& chart, const ChartSheet& sheet) {
    ByteBuffer out(8000);
    write_chart_space_start(out);
    if (chart.chart_style) write_style(out, *chart.chart_style);
    out.lit("<c:chart>\n");
    if (chart.title) write_title(out, chart, *chart.title);
    out.lit("<c:autoTitleDeleted val=\"0\"/>\n");
    write_plot_area(out, chart, sheet);
    if (chart.show_legend) write_legend(out, chart);
    write_chart_end(out, chart);
    write_chart_space_shape(out);
    write_chart_space_text_properties(out);
    write_print_settings(out);
    out.lit("</c:chartSpace>");
    return out;
}

}  // namespace corvane
