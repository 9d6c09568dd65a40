#pragma once
// The plot element of each chart type with its series (c:barChart,
// c:lineChart, c:areaChart, c:pieChart, c:scatterChart), one unit per kind.

#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"
#include "xml/chart_series.h"

namespace corvane {

// The plot of the chart's type, written between the plot area's layout and the axes.
void write_plot(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);

// Column and bar charts alike; the type gives the bar direction.
void write_bar_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);
void write_line_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);
void write_area_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);
void write_pie_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);
void write_scatter_chart(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);

}  // namespace corvane
