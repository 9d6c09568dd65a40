#pragma once
// The axes of a chart: a category and a value axis for column, bar, line and
// area charts, two value axes for scatter charts, none for pie charts.

#include "core/byte_buffer.h"
#include "core/feature_specs.h"

namespace corvane {

void write_axes(ByteBuffer& out, const ChartSpec& chart);

}  // namespace corvane
