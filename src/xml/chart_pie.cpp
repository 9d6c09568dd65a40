// c:pieChart: one series, each slice in its own colour, percentages always shown.

#include <algorithm>

#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"
#include "xml/text.h"

namespace corvane {

namespace {

// No series can have more points than a sheet has rows.
constexpr uint64_t kMaxPoints = 1048576;

// Each slice gets its colour by value: readers without a theme part leave the
// automatic colours of a varied pie empty, and the slices would not show.
void write_slice_colors(ByteBuffer& out, const ChartSpec& chart) {
    if (chart.end_row < chart.start_row) return;
    const uint64_t points = std::min(chart.end_row - chart.start_row, kMaxPoints - 1) + 1;
    for (uint64_t i = 0; i < points; ++i) {
        out.lit("<c:dPt>\n<c:idx val=\"");
        append_uint(out, i);
        out.lit("\"/>\n<c:bubble3D val=\"0\"/>\n<c:spPr>\n");
        write_series_fill(out, i);
        out.lit("<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></a:ln>\n"
                "<a:effectLst/>\n</c:spPr>\n</c:dPt>\n");
    }
}

void write_shown_labels(ByteBuffer& out) {
    out.lit("<c:dLbls>\n");
    write_no_fill_shape(out);
    out.lit("<c:txPr>\n");
    write_label_body(out);
    out.lit("<a:lstStyle/>\n<a:p><a:pPr>\n");
    write_small_run_properties(out);
    write_label_text_fill(out);
    write_font_faces(out);
    out.lit("</a:defRPr>\n</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p>\n</c:txPr>\n"
            "<c:showLegendKey val=\"0\"/><c:showVal val=\"1\"/><c:showCatName val=\"0\"/>"
            "<c:showSerName val=\"0\"/><c:showPercent val=\"1\"/><c:showBubbleSize val=\"0\"/>\n"
            "<c:showLeaderLines val=\"1\"/>\n</c:dLbls>\n");
}

void write_percent_labels(ByteBuffer& out) {
    out.lit("<c:dLbls><c:showLegendKey val=\"0\"/><c:showVal val=\"0\"/><c:showCatName val=\"0\"/>"
            "<c:showSerName val=\"0\"/><c:showPercent val=\"1\"/><c:showBubbleSize val=\"0\"/>"
            "</c:dLbls>\n");
}

}  // namespace

void write_pie_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:pieChart>\n<c:varyColors val=\"1\"/>\n"
            "<c:ser>\n<c:idx val=\"0\"/>\n<c:order val=\"0\"/>\n");
    write_series_name(out, chart, sheet, pie_value_column(chart), 0);
    write_slice_colors(out, chart);
    write_categories(out, chart, sheet);
    write_values(out, chart, sheet, pie_value_column(chart));
    write_series_extension(out, 0);
    out.lit("</c:ser>\n");
    if (chart.show_data_labels.value_or(false))
        write_shown_labels(out);
    else
        write_percent_labels(out);
    out.lit("</c:pieChart>\n");
}

}  // namespace corvane
