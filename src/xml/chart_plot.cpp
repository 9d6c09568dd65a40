/*
 * Hands the chart to the one writer that fits its type, column and bar sharing theirs; a value
 * outside the listed types falls through and writes nothing.
 */
#include "xml/chart_plot.h"

namespace corvane {

void write_plot(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    switch (chart.chart_type) {
        case ChartType::Column:
        case ChartType::Bar: write_bar_chart(out, chart, sheet); return;
        case ChartType::Line: write_line_chart(out, chart, sheet); return;
        case ChartType::Area: write_area_chart(out, chart, sheet); return;
        case ChartType::Pie: write_pie_chart(out, chart, sheet); return;
        case ChartType::Scatter: write_scatter_chart(out, chart, sheet); return;
    }
}

}  // namespace corvane
