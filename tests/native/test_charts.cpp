/*
 * Checks chart output at its limits: type names, references against the size of a sheet, the
 * number of series a range yields, and axis limits of extreme size. Where XML is needed,
 * chart_text renders a ChartSpec to a string, and count or limits search it for fragments; the
 * reference check and the series count are called directly. Several tests alter one ChartSpec step
 * by step, so an expectation depends on the assignments before it and the statements cannot be
 * reordered freely.
 */
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "writer/sheet_checks.h"
#include "xml/chart_series.h"
#include "xml/chart_xml.h"
#include "xml/text.h"

using namespace corvane;

namespace {

std::string chart_text(const ChartSpec& chart) {
    const std::vector<NameRow> no_names;
    // The view is copied into a string of its own, so the result does not depend on the buffer
    // once the statement ends.
    return std::string(write_chart_xml(chart, ChartSheet{"Sheet1", no_names}).view());
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the start of each hit, so overlapping matches would
    // count too.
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
    // Another case, a trailing space and the empty text are refused, so names must not be folded
    // or trimmed before the match.
    for (const char* name : {"Column", "BAR", "line ", "", "doughnut"})
        CHECK(!chart_type_from_name(name));
}

TEST_CASE("chart references end at the last column and the last row") {
    SheetJob job;
    job.name = "S";
    job.options.charts.resize(1);
    ChartSpec& chart = job.options.charts[0];
    // Columns count from 0 and the end is inclusive, so 16383 (XFD) still fits and 16384 does not.
    chart.end_col = kMaxSheetColumns - 1;
    chart.end_row = kMaxSheetRows - 1;  // rows counted from 0
    CHECK(check_chart_references(job, 0).ok());
    chart.end_col = kMaxSheetColumns;
    CHECK_EQ(check_chart_references(job, 0).error().message,
             std::string("Sheet 'S': charts item 1 (data range): column 16384 is past the last column XFD (16383)"));
    chart.end_col = 0;
    chart.category_col = kMaxSheetColumns;
    CHECK(!check_chart_references(job, 0).ok());
    chart.category_col.reset();
    // end_row still holds the last valid row, so the row 1048576 in the message can only come from
    // start_row.
    chart.start_row = kMaxSheetRows;
    CHECK_EQ(check_chart_references(job, 0).error().message,
             std::string("Sheet 'S': charts item 1 (data range): row 1048576 is past the last row 1048575, counted from 0"));

    // A pie whose categories stand in the last column has its values past it.
    ChartSpec& pie = chart;
    // The reference still names the job's own chart, so this clears the earlier rows and columns
    // in place.
    pie = ChartSpec{};
    pie.chart_type = ChartType::Pie;
    pie.start_col = pie.end_col = kMaxSheetColumns - 1;
    CHECK(!check_chart_references(job, 0).ok());
    // With a category column of its own the pie needs no column past 16383, and the same range
    // passes.
    pie.category_col = kMaxSheetColumns - 2;
    CHECK(check_chart_references(job, 0).ok());
}

TEST_CASE("series count: what each plot kind takes its series from") {
    ChartSpec chart;
    chart.start_col = 2;
    chart.end_col = 4;
    CHECK_EQ(series_count(chart), uint64_t{3});  // categories from column C, which is a series too
    // Column 3 lies within 2 to 4 and is taken out: 3 - 1 = 2.
    chart.category_col = 3;
    CHECK_EQ(series_count(chart), uint64_t{2});
    chart.category_col = 9;  // outside the range: every column of it is a series
    CHECK_EQ(series_count(chart), uint64_t{3});
    // A scatter chart gives up one column even though category_col is 9, outside the range: 3
    // columns leave 2 series, and a single column leaves none.
    chart.chart_type = ChartType::Scatter;
    CHECK_EQ(series_count(chart), uint64_t{2});
    chart.end_col = 2;
    CHECK_EQ(series_count(chart), uint64_t{0});
    chart.chart_type = ChartType::Area;
    chart.category_col = 2;
    CHECK_EQ(series_count(chart), uint64_t{0});
    chart.end_col = 1;  // ends before it starts
    chart.chart_type = ChartType::Line;
    CHECK_EQ(series_count(chart), uint64_t{0});
    chart.chart_type = ChartType::Pie;
    CHECK_EQ(series_count(chart), uint64_t{1});
}

// The text of every `<c:{name} val="..."/>`, each read back as a double.
static std::vector<double> limits(const std::string& text, const std::string& name) {
    std::vector<double> values;
    const std::string start = "<c:" + name + " val=\"";
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const char* first = text.data() + at + start.size();
        const char* last = text.data() + text.find('"', at + start.size());
        // from_chars would accept an exponent as well, so the plain decimal form needs this check
        // of its own.
        CHECK(std::string_view(first, last - first).find_first_of("eE") == std::string_view::npos);
        double x = 0;
        // Parsing has to stop exactly at the closing quote; trailing characters would otherwise go
        // unnoticed.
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
    // A scatter chart has two value axes, so each limit is expected twice.
    CHECK(limits(text, "max") == std::vector<double>(2, DBL_MAX));
    CHECK(limits(text, "min") == std::vector<double>(2, -DBL_TRUE_MIN));
    // The smallest double is about 4.9e-324, and its shortest digit that reads back is 5: 323
    // zeros, then the 5.
    CHECK_EQ(count(text, "<c:min val=\"-0." + std::string(323, '0') + "5\"/>"), size_t{2});
}

TEST_CASE("a data range at the end of the column numbers ends its series") {
    ChartSpec chart;
    // A loop running while the column is at most end_col would not end here, since adding 1 to
    // UINT64_MAX wraps to 0.
    chart.start_col = chart.end_col = UINT64_MAX;
    chart.category_col = 0;
    CHECK_EQ(count(chart_text(chart), "<c:ser>"), size_t{1});
    chart.chart_type = ChartType::Scatter;
    CHECK_EQ(count(chart_text(chart), "<c:ser>"), size_t{0});
}
