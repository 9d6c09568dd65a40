#include "writer/sheet_layout_plan.h"

#include <algorithm>
#include <string_view>

#include "writer/sheet_checks.h"
#include "writer/table_columns.h"
#include "writer/table_ranges.h"
#include "xml/legacy_worksheet_xml.h"

namespace corvane {

namespace {

// Where the data rows end once the header rows inserted for tables have
// taken their numbers; keeps in `layout.inserted_rows` only the rows a data
// row reaches, since a header row is written only in front of one.
void place_data_rows(SheetLayout& layout, const std::vector<TableSpec>& tables, uint64_t data_rows) {
    std::vector<uint64_t> starts;
    for (const TableSpec& table : tables)
        if (table.start_row > layout.header_row) starts.push_back(table.start_row);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    uint64_t number = layout.first_data_row;
    uint64_t left = data_rows;
    for (const uint64_t row : starts) {
        if (left == 0 || row < number || row - number >= left) continue;
        left -= row - number;
        number = row + 1;
        layout.inserted_rows.push_back(row);
    }
    layout.end_data_row = number + left;
}

bool on_inserted_row(const SheetLayout& layout, uint64_t row) {
    return std::binary_search(layout.inserted_rows.begin(), layout.inserted_rows.end(), row);
}

std::vector<std::string> table_names(const std::vector<ArrowField>& fields, const CellRange& range) {
    std::vector<std::string_view> headers;
    for (uint64_t k = range.start_col; k <= range.end_col; ++k) headers.push_back(fields[k].name);
    return table_column_names(headers);
}

// The header row, when written, shows the column names of a table that
// starts on it, so the two never disagree; every inserted row shows those of
// the tables that start on it.
void name_rows(SheetLayout& layout, const std::vector<ArrowField>& fields, const std::vector<TableSpec>& tables) {
    if (layout.header_written && !fields.empty()) {
        NameRow header{layout.header_row, 0, {}};
        for (const ArrowField& field : fields) header.names.push_back(field.name);
        for (size_t t = 0; t < tables.size(); ++t) {
            if (tables[t].start_row != layout.header_row) continue;
            const CellRange& r = layout.table_ranges[t];
            std::copy(layout.table_columns[t].begin(), layout.table_columns[t].end(),
                      header.names.begin() + static_cast<std::ptrdiff_t>(r.start_col));
        }
        layout.name_rows.push_back(std::move(header));
    }
    for (size_t t = 0; t < tables.size(); ++t)
        if (on_inserted_row(layout, tables[t].start_row))
            layout.name_rows.push_back(NameRow{tables[t].start_row, layout.table_ranges[t].start_col,
                                               layout.table_columns[t]});
    std::sort(layout.name_rows.begin(), layout.name_rows.end(), [](const NameRow& a, const NameRow& b) {
        return a.row < b.row || (a.row == b.row && a.first_col < b.first_col);
    });
}

// The header row, or without one the row above the data, where a caller's
// own titles stand, down to the last data row; none when a table over the
// whole header row brings its own filter, or when the data start on row 1
// with no row above them (the sheet checks refuse that).
void sheet_filter(SheetLayout& layout, const SheetOptions& options, uint64_t columns) {
    if (!options.auto_filter || !layout.has_data() || columns == 0) return;
    const uint64_t first = layout.header_written ? layout.header_row : layout.first_data_row - 1;
    if (first == 0) return;
    for (const CellRange& r : layout.table_ranges)
        if (r.start_row == first && r.start_col == 0 && r.end_col == columns - 1) return;
    layout.sheet_filter = CellRange{first, 0, layout.end_data_row - 1, columns - 1};
}

// Rows the data do not fill keep their height and their hiding: they are
// written for that alone when no cell stands in them. Rows past the grid
// are left to the sheet checks.
void option_rows(SheetLayout& layout, const SheetOptions& options) {
    auto take = [&](uint64_t row) {
        if (row != 0 && row <= kMaxSheetRows && (row < layout.first_data_row || row >= layout.end_data_row))
            layout.option_rows.push_back(row);
    };
    for (const auto& [row, height] : options.row_heights) take(row);
    for (const uint64_t row : options.hidden_rows) take(row);
    std::sort(layout.option_rows.begin(), layout.option_rows.end());
    layout.option_rows.erase(std::unique(layout.option_rows.begin(), layout.option_rows.end()),
                             layout.option_rows.end());
}

}  // namespace

Result<SheetLayout> plan_sheet_layout(const ArrowTable& data, const SheetOptions& options) {
    SheetLayout layout;
    layout.header_row = std::max<uint64_t>(options.data_start_row, 1);
    layout.header_written = options.write_header_row;
    layout.first_data_row = layout.header_row + (options.write_header_row ? 1 : 0);
    place_data_rows(layout, options.tables, data.total_rows());
    auto ranges = complete_table_ranges(options.tables, layout, data.fields.size());
    if (!ranges) return ranges.error();
    layout.table_ranges = std::move(*ranges);
    for (const CellRange& r : layout.table_ranges) layout.table_columns.push_back(table_names(data.fields, r));
    name_rows(layout, data.fields, options.tables);
    sheet_filter(layout, options, data.fields.size());
    option_rows(layout, options);
    return layout;
}

SheetLayout plan_legacy_layout(const std::vector<LegacyColumn>& columns) {
    SheetLayout layout;
    layout.end_data_row = layout.first_data_row + legacy_row_count(columns);
    if (columns.empty()) return layout;
    NameRow header{1, 0, {}};
    for (const LegacyColumn& column : columns) header.names.push_back(column.name);
    layout.name_rows.push_back(std::move(header));
    return layout;
}

Result<SheetLayout> plan_sheet_layout(const SheetJob& job) {
    if (job.legacy_columns) return plan_legacy_layout(*job.legacy_columns);
    return plan_sheet_layout(job.data, job.options);
}

}  // namespace corvane
