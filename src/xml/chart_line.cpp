// c:lineChart: straight lines without markers.

#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"

namespace corvane {

void write_line_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:lineChart>\n<c:grouping val=\"");
    out.append(grouping_name(chart));
    out.lit("\"/>\n<c:varyColors val=\"0\"/>\n");
    write_category_series(out, chart, sheet);
    // Stacked lines carry their labels in each series.
    if (!is_stacked(chart)) write_data_labels(out, chart.show_data_labels.value_or(false));
    out.lit("<c:smooth val=\"0\"/>\n");
    write_axis_ids(out);
    out.lit("</c:lineChart>\n");
}

}  // namespace corvane
