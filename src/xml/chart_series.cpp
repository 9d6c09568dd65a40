#include "xml/chart_series.h"

#include <optional>

#include "xml/ooxml_names.h"
#include "xml/text.h"

namespace corvane {

uint64_t category_column(const ChartSpec& chart) {
    return chart.category_col.value_or(chart.start_col);
}

uint64_t pie_value_column(const ChartSpec& chart) {
    return category_column(chart) == chart.start_col ? chart.start_col + 1 : chart.start_col;
}

uint64_t series_count(const ChartSpec& chart) {
    if (chart.chart_type == ChartType::Pie) return 1;
    if (chart.end_col < chart.start_col) return 0;
    const uint64_t columns_but_first = chart.end_col - chart.start_col;
    if (chart.chart_type == ChartType::Scatter) return columns_but_first;
    const bool category_inside = chart.category_col && *chart.category_col >= chart.start_col &&
                                 *chart.category_col <= chart.end_col;
    return category_inside ? columns_but_first : columns_but_first + 1;
}

bool is_stacked(const ChartSpec& chart) { return chart.stacked || chart.percent_stacked; }

std::string_view grouping_name(const ChartSpec& chart) {
    if (chart.percent_stacked) return "percentStacked";
    if (chart.stacked) return "stacked";
    const bool bars = chart.chart_type == ChartType::Column || chart.chart_type == ChartType::Bar;
    return bars ? "clustered" : "standard";
}

namespace {

// The sheet name quoted, so that names with spaces or punctuation parse.
void write_quoted_sheet(ByteBuffer& out, const ChartSheet& sheet) {
    out.push_back('\'');
    xml_escape(out, sheet.name);
    out.lit("'!");
}

void write_absolute_cell(ByteBuffer& out, uint64_t col, uint64_t row_number) {
    char letters[kMaxColumnLetters];
    out.push_back('$');
    out.append(letters, column_letters(col, letters));
    out.push_back('$');
    append_uint(out, row_number);
}

}  // namespace

void write_range_ref(ByteBuffer& out, const ChartSheet& sheet, uint64_t col, const ChartSpec& chart) {
    write_quoted_sheet(out, sheet);
    write_absolute_cell(out, col, chart.start_row + 1);
    out.push_back(':');
    write_absolute_cell(out, col, chart.end_row + 1);
}

// A name the caller gave is written as the series' own text: a reference to
// the header cell would win over it in every reader, and the caller's name
// would never show. Without one the series takes its name from the cell that
// names its column above its first row, and caches that cell's text, which
// readers show until they compute the reference. A series whose column has no
// name above its data gets the name readers give an unnamed one.
void write_series_name(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet, uint64_t col,
                       uint64_t index) {
    if (index < chart.series_names.size()) {
        out.lit("<c:tx>\n<c:v>");
        xml_escape(out, chart.series_names[index]);
        out.lit("</c:v>\n</c:tx>\n");
        return;
    }
    // The data range's rows count from 0; the first one is sheet row start_row + 1.
    const uint64_t first_row = chart.start_row == UINT64_MAX ? UINT64_MAX : chart.start_row + 1;
    const std::optional<NameCell> cell = name_above(sheet.name_rows, col, first_row);
    if (!cell) {
        out.lit("<c:tx>\n<c:v>Series");
        append_uint(out, index + 1);
        out.lit("</c:v>\n</c:tx>\n");
        return;
    }
    out.lit("<c:tx>\n<c:strRef>\n<c:f>");
    write_quoted_sheet(out, sheet);
    write_absolute_cell(out, col, cell->row);
    out.lit("</c:f>\n<c:strCache>\n<c:ptCount val=\"1\"/>\n<c:pt idx=\"0\">\n<c:v>");
    xml_escape_cell_text(out, cell->text);
    out.lit("</c:v>\n</c:pt>\n</c:strCache>\n</c:strRef>\n</c:tx>\n");
}

void write_categories(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet) {
    out.lit("<c:cat>\n<c:strRef>\n<c:f>");
    write_range_ref(out, sheet, category_column(chart), chart);
    out.lit("</c:f>\n</c:strRef>\n</c:cat>\n");
}

void write_values(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet, uint64_t col) {
    out.lit("<c:val>\n<c:numRef>\n<c:f>");
    write_range_ref(out, sheet, col, chart);
    out.lit("</c:f>\n</c:numRef>\n</c:val>\n");
}

// Accents 1 to 6 of the default theme, by value: the package has no theme
// part to resolve scheme colours against.
constexpr std::string_view kAccentRgb[6] = {"4472C4", "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47"};

void write_series_fill(ByteBuffer& out, uint64_t index) {
    out.lit("<a:solidFill><a:srgbClr val=\"");
    out.append(kAccentRgb[index % 6]);
    out.lit("\">");
    switch (index % 3) {
        case 0: out.lit("<a:tint val=\"65000\"/>"); break;
        case 2: out.lit("<a:shade val=\"65000\"/>"); break;
        default: break;
    }
    out.lit("</a:srgbClr></a:solidFill>\n");
}

void write_series_extension(ByteBuffer& out, uint64_t index) {
    char digits[kIntTextMax];
    const size_t n = uint_text(index, digits);
    out.lit("<c:extLst><c:ext uri=\"{C3380CC4-5D6E-409C-BE32-E72D297353CC}\" xmlns:c16=\"");
    out.lit(ooxml::kNsChartC16);
    out.lit("\"><c16:uniqueId val=\"{");
    for (size_t pad = n; pad < 8; ++pad) out.push_back('0');
    out.append(digits, n);
    out.lit("-6E8F-43DD-B1F6-30AC1D0140EF}\"/></c:ext></c:extLst>\n");
}

void write_axis_ids(ByteBuffer& out) {
    out.lit("<c:axId val=\"100000001\"/>\n<c:axId val=\"100000002\"/>\n");
}

}  // namespace corvane
