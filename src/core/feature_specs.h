#pragma once
// Records of the feature lists (validations, conditional formats, tables,
// charts, images) after conversion from the caller's dicts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    uint64_t end_row = 0;  // 0: not given
    uint64_t end_col = 0;  // 0: not given
    bool show_first_column = false;
    bool show_last_column = false;
    bool show_row_stripes = true;
    bool show_column_stripes = false;
};

// Conditional formatting rule; its fields arrive with conditional formatting.
struct ConditionalRule {
    std::optional<CellStyleSpec> style;
};

// Chart definition; its fields arrive with charts.
struct ChartSpec {};

// A picture; owns its bytes.
struct ImageSpec {
    std::string extension;
    std::string data;
};

}  // namespace corvane
