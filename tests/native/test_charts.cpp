#include <cfloat>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "writer/sheet_checks.h"
#include "xml/chart_xml.h"
#include "xml/text.h"

using namespace corvane;

namespace {

std::string chart_text(const ChartSpec& chart) {
    const std::vector<NameRow> no_names;
    return std::string(write_chart_xml(chart, ChartSheet{"Sheet1", no_names}).view());
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_CASE("chart type names are matched exactly") {
    CHECK(chart_type_from_name("column") == ChartType::Column);
    CHECK(chart_type_from_name("bar") == ChartType::Bar);
    CHECK(chart_type_from_name("line") == ChartType::Line);
    CHECK(chart_type_from_name("pie") == ChartType::Pie);
    CHECK(chart_type_from_name("scatter") == ChartType::Scatter);
    CHECK(chart_type_from_name("area") == ChartType::Area);
    for (const char* name : {"Column", "BAR", "line ", "", "doughnut"})
        CHECK(!chart_type_from_name(name));
}

TEST_CASE("chart references end at the last column and the last row") {
    ChartSpec chart;
    chart.end_col = kMaxColumnIndex;
    chart.end_row = UINT64_MAX - 1;
    CHECK(check_chart_references(chart).ok());
    chart.end_col = kMaxColumnIndex + 1;
    CHECK(!check_chart_references(chart).ok());
    chart.end_col = 0;
    chart.category_col = kMaxColumnIndex + 1;
    CHECK(!check_chart_references(chart).ok());
    chart.category_col.reset();
    chart.start_row = UINT64_MAX;
    CHECK(!check_chart_references(chart).ok());

    // A pie whose categories stand in the last column has its values past it.
    ChartSpec pie;
    pie.chart_type = ChartType::Pie;
    pie.start_col = pie.end_col = kMaxColumnIndex;
    CHECK(!check_chart_references(pie).ok());
    pie.category_col = kMaxColumnIndex - 1;
    CHECK(check_chart_references(pie).ok());
}

// The text of every `<c:{name} val="..."/>`, each read back as a double.
static std::vector<double> limits(const std::string& text, const std::string& name) {
    std::vector<double> values;
    const std::string start = "<c:" + name + " val=\"";
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const char* first = text.data() + at + start.size();
        const char* last = text.data() + text.find('"', at + start.size());
        CHECK(std::string_view(first, last - first).find_first_of("eE") == std::string_view::npos);
        double x = 0;
        CHECK(std::from_chars(first, last, x).ptr == last);
        values.push_back(x);
    }
    return values;
}

TEST_CASE("axis limits of extreme magnitude are written in full") {
    ChartSpec chart;
    chart.chart_type = ChartType::Scatter;
    chart.axis_max = DBL_MAX;
    chart.axis_min = -DBL_TRUE_MIN;
    const std::string text = chart_text(chart);
    CHECK(limits(text, "max") == std::vector<double>(2, DBL_MAX));
    CHECK(limits(text, "min") == std::vector<double>(2, -DBL_TRUE_MIN));
    CHECK_EQ(count(text, "<c:min val=\"-0." + std::string(323, '0') + "5\"/>"), size_t{2});
}

TEST_CASE("a data range at the end of the column numbers ends its series") {
    ChartSpec chart;
    chart.start_col = chart.end_col = UINT64_MAX;
    chart.category_col = 0;
    CHECK_EQ(count(chart_text(chart), "<c:ser>"), size_t{1});
    chart.chart_type = ChartType::Scatter;
    CHECK_EQ(count(chart_text(chart), "<c:ser>"), size_t{0});
}
