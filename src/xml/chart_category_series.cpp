// c:ser of column, bar, line and area charts: a named series whose values
// stand in one column and whose categories stand in the category column.

#include "xml/chart_blocks.h"
#include "xml/chart_series.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Bars and areas are filled without an outline; lines are drawn in the colour.
void write_series_shape(ByteBuffer& out, ChartType type, uint64_t index) {
    out.lit("<c:spPr>\n");
    if (type == ChartType::Line) {
        out.lit("<a:ln w=\"28575\" cap=\"rnd\">\n");
        write_series_fill(out, index);
        out.lit("<a:round/></a:ln>\n");
    } else {
        write_series_fill(out, index);
        out.lit("<a:ln><a:noFill/></a:ln>\n");
    }
    out.lit("<a:effectLst/>\n</c:spPr>\n");
}

void write_one_series(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet,
                      uint64_t col, uint64_t index) {
    const ChartType type = chart.chart_type;
    const bool bars = type == ChartType::Column || type == ChartType::Bar;
    out.lit("<c:ser>\n<c:idx val=\"");
    append_uint(out, index);
    out.lit("\"/>\n<c:order val=\"");
    append_uint(out, index);
    out.lit("\"/>\n");
    write_series_name(out, chart, sheet, col, index);
    write_series_shape(out, type, index);
    if (bars) out.lit("<c:invertIfNegative val=\"0\"/>\n");
    if (type == ChartType::Line) out.lit("<c:marker><c:symbol val=\"none\"/></c:marker>\n");
    // Stacked bars and lines label every series; unstacked ones label the
    // plot once, after the series.
    if ((bars || type == ChartType::Line) && is_stacked(chart))
        write_data_labels(out, chart.show_data_labels.value_or(false));
    write_categories(out, chart, sheet);
    write_values(out, chart, sheet, col);
    if (type == ChartType::Line) out.lit("<c:smooth val=\"0\"/>\n");
    write_series_extension(out, index);
    out.lit("</c:ser>\n");
}

}  // namespace

void write_category_series(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    uint64_t index = 0;
    for (uint64_t col = chart.start_col; col <= chart.end_col; ++col) {
        if (col != chart.category_col) write_one_series(out, chart, sheet, col, index++);
        if (col == UINT64_MAX) break;  // the last column number has no successor to stop at
    }
}

}  // namespace corvane
