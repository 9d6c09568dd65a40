// c:scatterChart: x values from the first column of the data range, one
// series of y values per further column, named like the series of every plot.

#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"
#include "xml/text.h"

namespace corvane {

namespace {

void write_number_ref(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet, uint64_t col) {
    out.lit("<c:numRef>\n<c:f>");
    write_range_ref(out, sheet, col, chart);
    out.lit("</c:f>\n</c:numRef>\n");
}

void write_scatter_series(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet,
                          uint64_t col, uint64_t index) {
    out.lit("<c:ser>\n<c:idx val=\"");
    append_uint(out, index);
    out.lit("\"/>\n<c:order val=\"");
    append_uint(out, index);
    out.lit("\"/>\n");
    write_series_name(out, chart, sheet, col, index);
    out.lit("<c:spPr>\n<a:ln w=\"28575\" cap=\"rnd\">\n");
    write_series_fill(out, index);
    out.lit("<a:round/></a:ln>\n<a:effectLst/>\n</c:spPr>\n<c:xVal>\n");
    write_number_ref(out, chart, sheet, chart.start_col);
    out.lit("</c:xVal>\n<c:yVal>\n");
    write_number_ref(out, chart, sheet, col);
    // Straight lines between the points, as the line-and-marker style means;
    // some readers smooth a series that does not say.
    out.lit("</c:yVal>\n<c:smooth val=\"0\"/>\n");
    write_series_extension(out, index);
    out.lit("</c:ser>\n");
}

}  // namespace

void write_scatter_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:scatterChart>\n<c:scatterStyle val=\"lineMarker\"/>\n");
    uint64_t index = 0;
    for (uint64_t col = chart.start_col; col < chart.end_col; ++col)
        write_scatter_series(out, chart, sheet, col + 1, index++);
    write_data_labels(out, chart.show_data_labels.value_or(false));
    write_axis_ids(out);
    out.lit("</c:scatterChart>\n");
}

}  // namespace corvane
