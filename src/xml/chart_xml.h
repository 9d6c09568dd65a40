#pragma once
// xl/charts/chart{n}.xml: one chart, whose series refer to cells of the
// sheet `sheet`, and whose names come from its rows of column names.

#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"
#include "xml/chart_series.h"

namespace corvane {

ByteBuffer write_chart_xml(const ChartSpec& chart, const ChartSheet& sheet);

}  // namespace corvane
