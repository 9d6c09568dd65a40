#pragma once
// What the series of every plot kind share: which cells they refer to, their
// names, colours and unique ids, and the grouping of the plot.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"
#include "core/sheet_layout.h"

namespace corvane {

// The sheet a chart refers to: its name, and the rows where its column names
// stand, which name the series.
struct ChartSheet {
    std::string_view name;
    const std::vector<NameRow>& name_rows;
};

// category_col when given, else the first column of the data range.
uint64_t category_column(const ChartSpec& chart);

// The one value column of a pie: next to the categories when these head the
// data range, else the range's first column.
uint64_t pie_value_column(const ChartSpec& chart);

// How many series the chart's plot holds: a pie one; a scatter one per
// column after the first of its data range (the x values); the others one
// per column of the data range except the category column.
uint64_t series_count(const ChartSpec& chart);

// True when stacked or percent_stacked.
bool is_stacked(const ChartSpec& chart);
// percentStacked, stacked, or the type's own unstacked grouping.
std::string_view grouping_name(const ChartSpec& chart);

// 'Sheet'!$C$2:$C$11 over the rows of the data range (rows one-based).
void write_range_ref(ByteBuffer& out, const ChartSheet& sheet, uint64_t col, const ChartSpec& chart);
// c:tx of series `index`, whose values stand in column `col`: the name the
// caller gave, else a reference to the cell that holds the column's name
// above the data with that cell's text, else "Series{index + 1}".
void write_series_name(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet, uint64_t col,
                       uint64_t index);

// c:cat: the category column over the rows of the data range, as text.
void write_categories(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);
// c:val: column `col` over the rows of the data range, as numbers.
void write_values(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet, uint64_t col);

// a:solidFill of series `index`: the six accent colours in turn, tinted, plain or shaded.
void write_series_fill(ByteBuffer& out, uint64_t index);
// The c16:uniqueId extension that closes series `index`.
void write_series_extension(ByteBuffer& out, uint64_t index);
// The ids of the two axes every plot with axes names.
void write_axis_ids(ByteBuffer& out);

// The series of a column, bar, line or area chart: one per column of the
// data range except the category column.
void write_category_series(ByteBuffer& out, const ChartSpec& chart, const ChartSheet& sheet);

}  // namespace corvane
