/*
 * Writes the axis elements of a chart, choosing the pair by chart type: category and value axes by
 * default, two value axes for scatter, nothing for pie. The two axes of a pair refer to each other
 * by fixed ids, 100000001 for the category or x axis and 100000002 for the value or y axis. Each
 * axis function emits its children in the order the chart schema demands, so steps can't be
 * swapped freely. Text, line and fill fragments come from the shared chart blocks, and everything
 * is appended to one buffer.
 */
#include "xml/chart_axes.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "xml/chart_blocks.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Shortest text that reads back as the same double, without an exponent
// (100 and 0.5, never 1e+02).
void append_axis_number(ByteBuffer& out, double x) {
    // The longest fixed form is 5e-324: "0." and 323 zeros and a digit, plus a sign.
    constexpr size_t kMax = 330;
    char* p = out.grow_for(kMax);
    const std::to_chars_result r = std::to_chars(p, p + kMax, x, std::chars_format::fixed);
    // r.ptr is one past the last character, so 0.5 commits 3 bytes. On an error nothing is
    // committed.
    out.commit(r.ec == std::errc{} ? static_cast<size_t>(r.ptr - p) : 0);
}

// c:max before c:min, as the scaling element's schema orders them. A limit
// that is not a finite number is left out: the axis then scales itself.
void write_scaling(ByteBuffer& out, const ChartSpec& chart) {
    // Each limit stands alone: with only axis_max set to 100, the lower end remains automatic.
    out.lit("<c:scaling>\n<c:orientation val=\"minMax\"/>\n");
    if (chart.axis_max && std::isfinite(*chart.axis_max)) {
        out.lit("<c:max val=\"");
        append_axis_number(out, *chart.axis_max);
        out.lit("\"/>\n");
    }
    if (chart.axis_min && std::isfinite(*chart.axis_min)) {
        out.lit("<c:min val=\"");
        append_axis_number(out, *chart.axis_min);
        out.lit("\"/>\n");
    }
    out.lit("</c:scaling>\n");
}

void write_tick_marks(ByteBuffer& out) {
    out.lit("<c:majorTickMark val=\"none\"/>\n<c:minorTickMark val=\"none\"/>\n"
            "<c:tickLblPos val=\"nextTo\"/>\n");
}

void write_major_gridlines(ByteBuffer& out) {
    out.lit("<c:majorGridlines>\n<c:spPr>\n");
    write_grid_line(out);
    out.lit("<a:effectLst/>\n</c:spPr>\n</c:majorGridlines>\n");
}

void write_tick_label_text(ByteBuffer& out) {
    out.lit("<c:txPr>\n");
    write_tick_label_body(out);
    out.lit("<a:lstStyle/>\n<a:p><a:pPr>\n");
    // This call leaves a:defRPr open. The fill and then the fonts go inside it, and the literal
    // below closes it.
    write_small_run_properties(out);
    write_default_text_fill(out);
    write_font_faces(out);
    out.lit("</a:defRPr>\n</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n</c:txPr>\n");
}

// The category axis is drawn as a thin line; the value axis has no line of its own.
void write_category_axis_look(ByteBuffer& out) {
    out.lit("<c:spPr><a:noFill/>\n");
    write_grid_line(out);
    out.lit("<a:effectLst/></c:spPr>\n");
    write_tick_label_text(out);
}

void write_value_axis_look(ByteBuffer& out) {
    write_no_fill_shape(out);
    write_tick_label_text(out);
}

void write_category_axis(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:catAx>\n<c:axId val=\"100000001\"/>\n"
            "<c:scaling><c:orientation val=\"minMax\"/></c:scaling>\n<c:delete val=\"0\"/>\n");
    // Bar charts lie on their side, so their categories run along the left edge and their values
    // along the bottom. write_value_axis makes the opposite choice, and the two must stay in step.
    if (chart.chart_type == ChartType::Bar)
        out.lit("<c:axPos val=\"l\"/>\n");
    else
        out.lit("<c:axPos val=\"b\"/>\n");
    if (chart.x_axis_title) write_axis_title(out, *chart.x_axis_title, chart, TitleBody::Horizontal);
    out.lit("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n");
    if (chart.chart_type == ChartType::Area)
        out.lit("<c:majorTickMark val=\"out\"/>\n");
    else
        out.lit("<c:majorTickMark val=\"none\"/>\n");
    out.lit("<c:minorTickMark val=\"none\"/>\n<c:tickLblPos val=\"nextTo\"/>\n");
    write_category_axis_look(out);
    // crossAx names the id of the value axis, which names this one in return. Changing an id means
    // changing it in both places.
    out.lit("<c:crossAx val=\"100000002\"/>\n<c:crosses val=\"autoZero\"/>\n<c:auto val=\"1\"/>\n"
            "<c:lblAlgn val=\"ctr\"/>\n<c:lblOffset val=\"100\"/>\n<c:noMultiLvlLbl val=\"0\"/>\n"
            "</c:catAx>\n");
}

void write_value_axis(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:valAx>\n<c:axId val=\"100000002\"/>\n");
    write_scaling(out, chart);
    out.lit("<c:delete val=\"0\"/>\n");
    if (chart.chart_type == ChartType::Bar)
        out.lit("<c:axPos val=\"b\"/>\n");
    else
        out.lit("<c:axPos val=\"l\"/>\n");
    // Gridlines come before the title, and the title before the number format, as the schema
    // orders them.
    write_major_gridlines(out);
    if (chart.y_axis_title) {
        // Only column charts stand their value axis upright beside a turned title.
        const TitleBody body =
            chart.chart_type == ChartType::Column ? TitleBody::Rotated : TitleBody::Horizontal;
        write_axis_title(out, *chart.y_axis_title, chart, body);
    }
    // Percent-stacked values are shares of the whole, so the format shows 0.5 as 50%.
    if (chart.percent_stacked)
        out.lit("<c:numFmt formatCode=\"0%\" sourceLinked=\"1\"/>\n");
    else
        out.lit("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n");
    write_tick_marks(out);
    write_value_axis_look(out);
    out.lit("<c:crossAx val=\"100000001\"/>\n<c:crosses val=\"autoZero\"/>\n");
    // With midCat the value axis crosses at the middle of a category, so an area begins right at
    // the axis. With between, half a category's width is left free at the ends, which gives
    // columns and bars their room.
    if (chart.chart_type == ChartType::Area)
        out.lit("<c:crossBetween val=\"midCat\"/>\n");
    else
        out.lit("<c:crossBetween val=\"between\"/>\n");
    out.lit("</c:valAx>\n");
}

// Takes the id a category axis has in other charts, but as a valAx, since scatter x values are
// numbers. The limits of the chart go to this axis and to the y axis alike.
void write_scatter_x_axis(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:valAx>\n<c:axId val=\"100000001\"/>\n");
    write_scaling(out, chart);
    out.lit("<c:delete val=\"0\"/>\n<c:axPos val=\"b\"/>\n");
    if (chart.x_axis_title) write_axis_title(out, *chart.x_axis_title, chart, TitleBody::Horizontal);
    out.lit("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n");
    write_tick_marks(out);
    out.lit("<c:crossAx val=\"100000002\"/>\n<c:crosses val=\"autoZero\"/>\n</c:valAx>\n");
}

void write_scatter_y_axis(ByteBuffer& out, const ChartSpec& chart) {
    out.lit("<c:valAx>\n<c:axId val=\"100000002\"/>\n");
    write_scaling(out, chart);
    // The empty majorGridlines element turns the lines on in the reader's default look, without
    // the grey line write_major_gridlines sets.
    out.lit("<c:delete val=\"0\"/>\n<c:axPos val=\"l\"/>\n<c:majorGridlines/>\n");
    if (chart.y_axis_title) write_axis_title(out, *chart.y_axis_title, chart, TitleBody::Horizontal);
    out.lit("<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>\n");
    write_tick_marks(out);
    out.lit("<c:crossAx val=\"100000001\"/>\n<c:crosses val=\"autoZero\"/>\n</c:valAx>\n");
}

}  // namespace

void write_axes(ByteBuffer& out, const ChartSpec& chart) {
    switch (chart.chart_type) {
        case ChartType::Pie: return;
        case ChartType::Scatter:
            write_scatter_x_axis(out, chart);
            write_scatter_y_axis(out, chart);
            return;
        // Column, bar, line and area charts end up here, and so would a chart type added later
        // without a case of its own.
        default:
            write_category_axis(out, chart);
            write_value_axis(out, chart);
            return;
    }
}

}  // namespace corvane
