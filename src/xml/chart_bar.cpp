// c:barChart of column charts (vertical bars) and bar charts (horizontal bars).

#include "xml/chart_blocks.h"
#include "xml/chart_plot.h"
#include "xml/chart_series.h"

namespace corvane {

void write_bar_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:barChart>\n");
    if (chart.chart_type == ChartType::Bar)
        out.lit("<c:barDir val=\"bar\"/>\n");
    else
        out.lit("<c:barDir val=\"col\"/>\n");
    out.lit("<c:grouping val=\"");
    out.append(grouping_name(chart));
    out.lit("\"/>\n<c:varyColors val=\"0\"/>\n");
    write_category_series(out, chart, sheet);
    // Stacked bars carry their labels in each series and sit on one another.
    if (is_stacked(chart)) {
        out.lit("<c:gapWidth val=\"150\"/>\n<c:overlap val=\"100\"/>\n");
    } else {
        write_data_labels(out, chart.show_data_labels.value_or(false));
        out.lit("<c:gapWidth val=\"150\"/>\n");
    }
    write_axis_ids(out);
    out.lit("</c:barChart>\n");
}

}  // namespace corvane
