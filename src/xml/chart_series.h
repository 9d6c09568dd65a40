#pragma once
// What the series of every plot kind share: which cells they refer to, their
// names, colours and unique ids, and the grouping of the plot.

#include <cstdint>
#include <string_view>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"

namespace corvane {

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
void write_range_ref(ByteBuffer& out, std::string_view sheet_name, uint64_t col, const ChartSpec& chart);
// 'Sheet'!$C$1: the header cell of a column, whatever row the range starts on.
void write_name_ref(ByteBuffer& out, std::string_view sheet_name, uint64_t col);

// c:cat: the category column over the rows of the data range, as text.
void write_categories(ByteBuffer& out, const ChartSpec& chart, std::string_view sheet_name);
// c:val: column `col` over the rows of the data range, as numbers.
void write_values(ByteBuffer& out, const ChartSpec& chart, std::string_view sheet_name, uint64_t col);

// a:solidFill of series `index`: the six accent colours in turn, tinted, plain or shaded.
void write_series_fill(ByteBuffer& out, uint64_t index);
// The c16:uniqueId extension that closes series `index`.
void write_series_extension(ByteBuffer& out, uint64_t index);
// The ids of the two axes every plot with axes names.
void write_axis_ids(ByteBuffer& out);

// The series of a column, bar, line or area chart: one per column of the
// data range except the category column.
void write_category_series(ByteBuffer& out, const ChartSpec& chart, std::string_view sheet_name);

}  // namespace corvane
