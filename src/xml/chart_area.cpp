// c:areaChart.

#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"

namespace corvane {

void write_area_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:areaChart>\n<c:grouping val=\"");
    out.append(grouping_name(chart));
    out.lit("\"/>\n<c:varyColors val=\"0\"/>\n");
    write_category_series(out, chart, sheet);
    // The schema wants labels after the series and before the axis ids. Unset labels count as off,
    // but the block is still written, with showVal 0.
    write_data_labels(out, chart.show_data_labels.value_or(false));
    write_axis_ids(out);
    out.lit("</c:areaChart>\n");
}

}  // namespace corvane
