#pragma once
// xl/charts/chart{n}.xml: one chart, whose series refer to cells of the
// sheet named `sheet_name`.

#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"
#include "core/write_error.h"

namespace corvane {

ByteBuffer write_chart_xml(const ChartSpec& chart, std::string_view sheet_name);

// Refuses a chart whose series would refer to a column without letters (past
// ZZZZ) or to a row without a number, which would make a formula no reader
// accepts.
Status check_chart_references(const ChartSpec& chart);

}  // namespace corvane
