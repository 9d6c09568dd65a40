#pragma once
// Records of the feature lists (validations, conditional formats, tables,
// charts, images) after conversion from the caller's dicts.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell_range.h"
#include "style_spec.h"

namespace corvane {

struct ValidationRule {
    enum class Kind : uint8_t { List, WholeNumber, Decimal, TextLength };
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;
    uint64_t end_col = 0;
    Kind kind = Kind::List;
    std::vector<std::string> items;  // List
    int64_t whole_min = 0, whole_max = 0;  // WholeNumber
    double decimal_min = 0, decimal_max = 0;  // Decimal
    uint64_t length_min = 0, length_max = 0;  // TextLength
    bool show_dropdown = true;
    std::optional<std::string> error_title;
    std::optional<std::string> error_message;
};

struct TableSpec {
    std::string name;
    std::string display_name;
    std::string style = "TableStyleMedium2";
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;  // 0: not given (rows start at 1)
    std::optional<uint64_t> end_col;  // absent: to the last column
    bool show_first_column = false;
    bool show_last_column = false;
    bool show_row_stripes = true;
    bool show_column_stripes = false;
};

enum class ComparisonOperator : uint8_t {
    GreaterThan,  // also every operator text not listed
    LessThan,
    Equal,
    NotEqual,
    GreaterThanOrEqual,
    LessThanOrEqual,
    Between,
    NotBetween,
};

struct ConditionalRule {
    enum class Kind : uint8_t { CellValue, ColorScale, DataBar, Top10 };
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;
    uint64_t end_col = 0;
    Kind kind = Kind::CellValue;
    uint32_t priority = 1;
    // CellValue
    ComparisonOperator op = ComparisonOperator::GreaterThan;
    std::string value;
    std::string value2;  // the upper bound of Between and NotBetween
    // ColorScale
    std::string min_color;
    std::string max_color;
    std::optional<std::string> mid_color;
    // DataBar
    std::string color;
    bool show_value = true;
    // Top10
    uint32_t rank = 0;
    bool bottom = false;
    // The differential format of CellValue and Top10 rules (a bold red font
    // unless the caller gives one); converted but unused for the other kinds.
    CellStyleSpec style;

    bool has_dxf() const { return kind == Kind::CellValue || kind == Kind::Top10; }
    bool has_two_bounds() const { return op == ComparisonOperator::Between || op == ComparisonOperator::NotBetween; }
};

enum class ChartType : uint8_t { Column, Bar, Line, Pie, Scatter, Area };

// "column", "bar", "line", "pie", "scatter" or "area", exactly as written.
std::optional<ChartType> chart_type_from_name(std::string_view name);
// The names of the chart types, in the order of ChartType.
inline constexpr std::array<std::string_view, 6> kChartTypeNames = {"column", "bar",     "line",
                                                                    "pie",    "scatter", "area"};

struct ChartSpec {
    ChartType chart_type = ChartType::Column;
    // The data range and the anchor, zero-based in rows and columns alike.
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;
    uint64_t end_col = 0;
    uint64_t from_col = 0;
    uint64_t from_row = 0;
    uint64_t to_col = 0;
    uint64_t to_row = 0;
    std::optional<std::string> title;
    std::optional<uint64_t> category_col;
    bool show_legend = true;
    std::optional<std::string> x_axis_title;
    std::optional<std::string> y_axis_title;
    bool stacked = false;
    bool percent_stacked = false;
    std::optional<bool> show_data_labels;
    std::optional<uint32_t> chart_style;
    std::optional<double> axis_min;
    std::optional<double> axis_max;
    bool title_bold = false;
    std::optional<uint32_t> title_font_size;
    std::optional<std::string> title_color;  // RRGGBB
    bool axis_title_bold = false;
    std::optional<uint32_t> axis_title_font_size;
    std::optional<std::string> axis_title_color;  // RRGGBB
    bool legend_bold = false;
    std::optional<uint32_t> legend_font_size;
    std::vector<std::string> series_names;
};

// A picture: its bytes as given, or the file they are read from once the
// interpreter lock is released.
struct ImageSpec {
    std::string data;       // the whole image file, stored unchanged as the media part
    std::string extension;  // without the dot
    uint64_t from_col = 0;
    uint64_t from_row = 0;
    uint64_t to_col = 0;
    uint64_t to_row = 0;
    std::string path{};     // set when the bytes come from a file
    // The file's bytes once read, shared by every picture of the same file.
    std::shared_ptr<const std::string> file_data{};

    std::string_view bytes() const { return file_data ? std::string_view(*file_data) : std::string_view(data); }
};

}  // namespace corvane
