/*
 * Looks a name up in kChartTypeNames and casts its index to ChartType, so the two orders must
 * agree.
 */
#include <cstddef>

#include "core/feature_specs.h"

namespace corvane {

std::optional<ChartType> chart_type_from_name(std::string_view name) {
    for (size_t i = 0; i < kChartTypeNames.size(); ++i)
        if (kChartTypeNames[i] == name) return static_cast<ChartType>(i);
    return std::nullopt;
}

}  // namespace corvane
