#pragma once
// The per-sheet options after conversion: plain records, no Python objects.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cell_range.h"
#include "cell_text_list.h"
#include "feature_specs.h"
#include "style_spec.h"

namespace corvane {

struct ColumnWidth {
    enum class Kind : uint8_t { Chars, Pixels, Auto };
    Kind kind = Kind::Chars;
    double value = 0.0;  // characters or pixels; unused for Auto
};

// One entry of the hyperlinks option, as read from its list.
struct Hyperlink {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string_view url;
    std::optional<std::string_view> display_text;
};

// One entry of the formulas option, as read from its list.
struct Formula {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string_view formula;
    std::optional<std::string_view> cached_value;
};

struct HeaderContent {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string text;
};

struct SheetOptions {
    bool auto_filter = false;
    uint64_t freeze_rows = 0;
    uint64_t freeze_cols = 0;
    bool auto_width = false;
    bool styled_headers = false;
    bool write_header_row = true;
    std::optional<std::unordered_map<std::string, ColumnWidth>> column_widths;
    std::unordered_map<std::string, NumberFormat> column_formats;
    std::vector<CellRange> merge_cells;
    std::vector<ValidationRule> data_validations;
    CellTextList<Hyperlink> hyperlinks;
    std::unordered_map<uint64_t, double> row_heights;
    std::vector<CellStyleEntry> cell_styles;
    CellTextList<Formula> formulas;
    std::vector<ConditionalRule> conditional_formats;
    std::vector<TableSpec> tables;
    std::vector<ChartSpec> charts;
    std::vector<ImageSpec> images;
    bool gridlines_visible = true;
    std::optional<uint16_t> zoom_scale;
    std::optional<std::string> tab_color;
    std::optional<double> default_row_height;
    std::unordered_set<uint64_t> hidden_columns;
    std::unordered_set<uint64_t> hidden_rows;
    bool right_to_left = false;
    uint64_t data_start_row = 0;
    std::vector<HeaderContent> header_content;
};

}  // namespace corvane
