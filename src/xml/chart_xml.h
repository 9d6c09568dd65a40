#pragma once
// xl/charts/chart{n}.xml: one chart, whose series refer to cells of the
// sheet named `sheet_name`.

#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"

namespace corvane {

ByteBuffer write_chart_xml(const ChartSpec& chart, std::string_view sheet_name);

}  // namespace corvane
