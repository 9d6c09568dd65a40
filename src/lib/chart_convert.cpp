#include <array>
#include <cstdint>
#include <string>

#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"

namespace corvane {

namespace {

// Keys are read in a fixed order and the first that does not convert ends
// the chart: a refused value drops it silently, a raised exception (a missing
// required key, a colour that is no colour) ends the call.

// Required keys and strict flags give the chart up unless they convert.
bool accepted(Read r) { return r == Read::Value; }
bool accepted_or_absent(Read r) { return r == Read::Value || r == Read::Absent; }
// A lenient key keeps its default when its value does not convert; only an
// exception stops.
bool lenient(Read r) { return r != Read::Failed; }

Read read_required_count(PyObject* dict, const char* key, uint64_t& out) {
    return required(read_count(dict, key, out), key);
}

Read read_optional_count(PyObject* dict, const char* key, std::optional<uint64_t>& out) {
    uint64_t n = 0;
    const Read r = read_count(dict, key, n);
    if (r == Read::Value) out = n;
    return r;
}

Read read_optional_u32(PyObject* dict, const char* key, std::optional<uint32_t>& out) {
    int64_t n = 0;
    const Read r = read_int(dict, key, 0, UINT32_MAX, n);
    if (r == Read::Value) out = static_cast<uint32_t>(n);
    return r;
}

Read read_optional_number(PyObject* dict, const char* key, std::optional<double>& out) {
    double x = 0.0;
    const Read r = read_number(dict, key, x);
    if (r == Read::Value) out = x;
    return r;
}

Read read_optional_flag(PyObject* dict, const char* key, std::optional<bool>& out) {
    bool b = false;
    const Read r = read_flag(dict, key, b);
    if (r == Read::Value) out = b;
    return r;
}

// Chart text takes an RGB colour; the alpha of an "AARRGGBB" is dropped, as
// spreadsheet programs do for cell colours, so that the common "00RRGGBB"
// spelling still gives visible text.
Read read_rgb(PyObject* dict, const char* key, const char* option,
              std::optional<std::string>& out) {
    std::optional<std::string> argb;
    const Read r = read_color(dict, key, option, argb);
    if (r == Read::Value) out = argb->substr(2);
    return r;
}

// "data_range" as a tuple (start_row, start_col, end_row, end_col) wins over
// the four separate keys, which are then not looked at.
bool read_data_range(PyObject* dict, ChartSpec& chart) {
    std::array<uint64_t, 4> range{};
    const Read r = read_count_tuple(dict, "data_range", range);
    if (r == Read::Value) {
        chart.start_row = range[0];
        chart.start_col = range[1];
        chart.end_row = range[2];
        chart.end_col = range[3];
        return true;
    }
    if (r != Read::Absent) return false;
    return accepted(read_required_count(dict, "start_row", chart.start_row)) &&
           accepted(read_required_count(dict, "start_col", chart.start_col)) &&
           accepted(read_required_count(dict, "end_row", chart.end_row)) &&
           accepted(read_required_count(dict, "end_col", chart.end_col));
}

bool read_anchor(PyObject* dict, ChartSpec& chart) {
    return accepted(read_required_count(dict, "from_col", chart.from_col)) &&
           accepted(read_required_count(dict, "from_row", chart.from_row)) &&
           accepted(read_required_count(dict, "to_col", chart.to_col)) &&
           accepted(read_required_count(dict, "to_row", chart.to_row));
}

bool read_chart_type(PyObject* dict, ChartSpec& chart) {
    std::string name;
    if (!accepted(required(read_text(dict, "chart_type", name), "chart_type"))) return false;
    const std::optional<ChartType> type = chart_type_from_name(name);
    if (!type) return false;
    chart.chart_type = *type;
    return true;
}

bool read_optional_keys(PyObject* dict, ChartSpec& c) {
    return lenient(read_text(dict, "title", c.title)) &&
           lenient(read_optional_count(dict, "category_col", c.category_col)) &&
           accepted_or_absent(read_flag(dict, "show_legend", c.show_legend)) &&
           lenient(read_text(dict, "x_axis_title", c.x_axis_title)) &&
           lenient(read_text(dict, "y_axis_title", c.y_axis_title)) &&
           accepted_or_absent(read_flag(dict, "stacked", c.stacked)) &&
           lenient(read_optional_flag(dict, "show_data_labels", c.show_data_labels)) &&
           accepted_or_absent(read_flag(dict, "percent_stacked", c.percent_stacked)) &&
           lenient(read_optional_u32(dict, "chart_style", c.chart_style)) &&
           lenient(read_optional_number(dict, "axis_min", c.axis_min)) &&
           lenient(read_optional_number(dict, "axis_max", c.axis_max)) &&
           accepted_or_absent(read_flag(dict, "title_bold", c.title_bold)) &&
           lenient(read_optional_u32(dict, "title_font_size", c.title_font_size)) &&
           lenient(read_rgb(dict, "title_color", "charts title_color", c.title_color)) &&
           accepted_or_absent(read_flag(dict, "axis_title_bold", c.axis_title_bold)) &&
           lenient(read_optional_u32(dict, "axis_title_font_size", c.axis_title_font_size)) &&
           lenient(read_rgb(dict, "axis_title_color", "charts axis_title_color",
                            c.axis_title_color)) &&
           accepted_or_absent(read_flag(dict, "legend_bold", c.legend_bold)) &&
           lenient(read_optional_u32(dict, "legend_font_size", c.legend_font_size)) &&
           lenient(read_text_list(dict, "series_names", c.series_names));
}

}  // namespace

std::optional<ChartSpec> convert_chart_spec(PyObject* dict) {
    ChartSpec chart;
    if (read_chart_type(dict, chart) && read_data_range(dict, chart) && read_anchor(dict, chart) &&
        read_optional_keys(dict, chart))
        return chart;
    return std::nullopt;
}

}  // namespace corvane
