#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"

namespace corvane {

namespace {

// Every key a chart dict may hold.
constexpr std::array<std::string_view, 30> kChartKeys = {
    "chart_type",      "data_range",       "start_row",        "start_col",
    "end_row",         "end_col",          "from_col",         "from_row",
    "to_col",          "to_row",           "title",            "category_col",
    "show_legend",     "x_axis_title",     "y_axis_title",     "stacked",
    "show_data_labels", "percent_stacked", "chart_style",      "axis_min",
    "axis_max",        "title_bold",       "title_font_size",  "title_color",
    "axis_title_bold", "axis_title_font_size", "axis_title_color", "legend_bold",
    "legend_font_size", "series_names",
};

constexpr std::string_view kCount = "a non-negative int";

// Keys are read in a fixed order and the first that does not convert ends
// the chart: a refused value leaves it out with a warning, a raised
// exception (a missing required key, a colour that is no colour, a font
// size out of range) ends the call.
class ChartReader {
public:
    ChartReader(PyObject* dict, ListItem& item) : dict_(dict), item_(item) {}

    // A required key or a strict flag gives the chart up unless it converts.
    bool strict(Read r, const char* key, std::string_view expected) {
        if (r == Read::Value) return true;
        if (r == Read::Refused) return item_.refuse_value(dict_, key, key, expected);
        if (r == Read::Absent) required(r, key);
        return false;
    }
    bool strict_flag(const char* key, bool& out) {
        const Read r = read_flag(dict_, key, out);
        return r == Read::Absent || strict(r, key, "a bool");
    }
    bool count(const char* key, uint64_t& out) { return strict(read_count(dict_, key, out), key, kCount); }

    // A lenient key keeps its default when its value does not convert, and
    // says so; only an exception stops.
    bool lenient(Read r, const char* key, std::string_view expected) {
        if (r == Read::Refused) return item_.ignore_value(dict_, key, key, expected);
        return r != Read::Failed;
    }

    PyObject* dict() const { return dict_; }
    ListItem& item() { return item_; }

private:
    PyObject* dict_;
    ListItem& item_;
};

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

// The file format's range for a text size, in hundredths of a point.
constexpr int64_t kMinFontSize = 100;
constexpr int64_t kMaxFontSize = 400000;

// A font size is in hundredths of a point, which a size in points (12)
// misses by a factor the file's readers do not forgive: one refuses the
// whole workbook, another draws invisible text. So an int outside the
// format's range is refused with the unit said; a value that is no int is
// ignored like any other lenient key.
Read read_font_size(ChartReader& r, const char* key, std::optional<uint32_t>& out) {
    bool failed = false;
    PyRef value = dict_value(r.dict(), key, failed);
    if (failed) return Read::Failed;
    if (!value) return Read::Absent;
    if (!PyIndex_Check(value.get())) return Read::Refused;
    PyRef index = PyRef::steal(PyNumber_Index(value.get()));
    if (!index) return refused_or_failed();
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (n == -1 && PyErr_Occurred()) return refused_or_failed();
    if (overflow == 0 && n >= kMinFontSize && n <= kMaxFontSize) {
        out = static_cast<uint32_t>(n);
        return Read::Value;
    }
    std::string message = r.item().where() + ": " + key + " " + describe_value(index.get()) +
                          " is outside " + std::to_string(kMinFontSize) + " to " + std::to_string(kMaxFontSize) +
                          ": chart font sizes are in hundredths of a point";
    if (overflow == 0 && n > 0 && n < kMinFontSize)
        message += " (" + std::to_string(n) + " pt is " + std::to_string(n * 100) + ")";
    raise_validation_error(message);
    return Read::Failed;
}

// "data_range" as a tuple (start_row, start_col, end_row, end_col) wins over
// the four separate keys, which are then not looked at.
bool read_data_range(ChartReader& r, ChartSpec& chart) {
    static constexpr std::array<const char*, 4> kSeparate = {"start_row", "start_col", "end_row", "end_col"};
    std::array<uint64_t, 4> range{};
    const Read read = read_count_tuple(r.dict(), "data_range", range);
    if (read == Read::Value) {
        chart.start_row = range[0];
        chart.start_col = range[1];
        chart.end_row = range[2];
        chart.end_col = range[3];
        for (const char* key : kSeparate) {
            bool failed = false;
            PyRef value = dict_value(r.dict(), key, failed);
            if (failed) return false;
            if (value && !warn_key_ignored(r.item().where(), key, "data_range gives the range")) return false;
        }
        return true;
    }
    if (read != Read::Absent) return r.strict(read, "data_range", "a tuple of 4 non-negative ints");
    return r.count("start_row", chart.start_row) && r.count("start_col", chart.start_col) &&
           r.count("end_row", chart.end_row) && r.count("end_col", chart.end_col);
}

bool read_anchor(ChartReader& r, ChartSpec& chart) {
    return r.count("from_col", chart.from_col) && r.count("from_row", chart.from_row) &&
           r.count("to_col", chart.to_col) && r.count("to_row", chart.to_row);
}

bool read_chart_type(ChartReader& r, ChartSpec& chart) {
    std::string name;
    if (!r.strict(read_text(r.dict(), "chart_type", name), "chart_type", "a str")) return false;
    const std::optional<ChartType> type = chart_type_from_name(name);
    if (!type)
        return r.item().refuse("chart_type is " + echo(name) + ", not one of " + one_of(kChartTypeNames),
                               closest_name(name, kChartTypeNames));
    chart.chart_type = *type;
    return true;
}

bool read_optional_keys(ChartReader& r, ChartSpec& c) {
    PyObject* d = r.dict();
    constexpr std::string_view kText = "a str";
    constexpr std::string_view kNumber = "a number";
    return r.lenient(read_text(d, "title", c.title), "title", kText) &&
           r.lenient(read_optional_count(d, "category_col", c.category_col), "category_col", kCount) &&
           r.strict_flag("show_legend", c.show_legend) &&
           r.lenient(read_text(d, "x_axis_title", c.x_axis_title), "x_axis_title", kText) &&
           r.lenient(read_text(d, "y_axis_title", c.y_axis_title), "y_axis_title", kText) &&
           r.strict_flag("stacked", c.stacked) &&
           r.lenient(read_optional_flag(d, "show_data_labels", c.show_data_labels), "show_data_labels",
                     "a bool") &&
           r.strict_flag("percent_stacked", c.percent_stacked) &&
           r.lenient(read_optional_u32(d, "chart_style", c.chart_style), "chart_style",
                     "an int from 0 to 4294967295") &&
           r.lenient(read_optional_number(d, "axis_min", c.axis_min), "axis_min", kNumber) &&
           r.lenient(read_optional_number(d, "axis_max", c.axis_max), "axis_max", kNumber) &&
           r.strict_flag("title_bold", c.title_bold) &&
           r.lenient(read_font_size(r, "title_font_size", c.title_font_size), "title_font_size", "an int") &&
           r.lenient(read_rgb(d, "title_color", "charts title_color", c.title_color), "title_color", kText) &&
           r.strict_flag("axis_title_bold", c.axis_title_bold) &&
           r.lenient(read_font_size(r, "axis_title_font_size", c.axis_title_font_size),
                     "axis_title_font_size", "an int") &&
           r.lenient(read_rgb(d, "axis_title_color", "charts axis_title_color", c.axis_title_color),
                     "axis_title_color", kText) &&
           r.strict_flag("legend_bold", c.legend_bold) &&
           r.lenient(read_font_size(r, "legend_font_size", c.legend_font_size), "legend_font_size", "an int") &&
           r.lenient(read_text_list(d, "series_names", c.series_names), "series_names", "a list of str");
}

}  // namespace

std::optional<ChartSpec> convert_chart_spec(PyObject* dict, ListItem& item) {
    if (!warn_unknown_keys(dict, item.where(), kChartKeys, "a chart")) return std::nullopt;
    ChartReader reader(dict, item);
    ChartSpec chart;
    if (read_chart_type(reader, chart) && read_data_range(reader, chart) && read_anchor(reader, chart) &&
        read_optional_keys(reader, chart))
        return chart;
    return std::nullopt;
}

}  // namespace corvane
