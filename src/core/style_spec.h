#pragma once
// Style records: what a caller asks a cell (or a conditional rule) to look like.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// The sixteen named number formats; anything else is a Custom code.
enum class NamedFormat : uint8_t {
    General,
    Integer,
    Decimal2,
    Decimal4,
    Percentage,
    PercentageDecimal,
    Currency,
    CurrencyRounded,
    Date,
    DateTime,
    Time,
    Scientific,
    Fraction,
    FractionTwoDigits,
    Thousands,
    PercentageInteger,
};

struct CustomFormat {
    std::string code;  // exactly as the caller wrote it
    bool operator==(const CustomFormat&) const = default;
};

using NumberFormat = std::variant<NamedFormat, CustomFormat>;

struct FontSpec {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<double> size;
    std::optional<std::string> color;
    std::optional<std::string> name;
    // The font's family class (2: without serifs), which lets a reader that
    // lacks the named font pick a like one. Never set by a caller: it comes
    // with the workbook's default font name.
    std::optional<uint8_t> family;
    bool operator==(const FontSpec&) const = default;
};

enum class PatternType : uint8_t { None, Solid, Gray125 };

struct FillSpec {
    PatternType pattern = PatternType::None;
    std::optional<std::string> fg_color;
    std::optional<std::string> bg_color;
    bool operator==(const FillSpec&) const = default;
};

enum class BorderStyle : uint8_t { Thin, Medium, Thick, Double, Dotted, Dashed };

struct BorderSide {
    BorderStyle style = BorderStyle::Thin;
    std::optional<std::string> color;
    bool operator==(const BorderSide&) const = default;
};

struct BorderSpec {
    std::optional<BorderSide> left;
    std::optional<BorderSide> right;
    std::optional<BorderSide> top;
    std::optional<BorderSide> bottom;
    bool operator==(const BorderSpec&) const = default;
};

enum class HorizontalAlign : uint8_t { Left, Center, Right, Justify };
enum class VerticalAlign : uint8_t { Top, Center, Bottom };

struct AlignmentSpec {
    std::optional<HorizontalAlign> horizontal;
    std::optional<VerticalAlign> vertical;
    bool wrap_text = false;
    std::optional<int32_t> text_rotation;
    bool operator==(const AlignmentSpec&) const = default;
};

struct CellStyleSpec {
    std::optional<FontSpec> font;
    std::optional<FillSpec> fill;
    std::optional<BorderSpec> border;
    std::optional<NumberFormat> number_format;
    std::optional<AlignmentSpec> alignment;
};

// One accepted entry of the cell_styles option.
struct CellStyleEntry {
    uint64_t row = 0;  // one-based sheet row
    uint64_t col = 0;  // zero-based column
    CellStyleSpec style;
};

}  // namespace corvane
