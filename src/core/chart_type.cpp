#include <array>
#include <utility>

#include "core/feature_specs.h"

namespace corvane {

std::optional<ChartType> chart_type_from_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ChartType>, 6> kNames{{
        {"column", ChartType::Column},
        {"bar", ChartType::Bar},
        {"line", ChartType::Line},
        {"pie", ChartType::Pie},
        {"scatter", ChartType::Scatter},
        {"area", ChartType::Area},
    }};
    for (const auto& [text, type] : kNames)
        if (text == name) return type;
    return std::nullopt;
}

}  // namespace corvane
