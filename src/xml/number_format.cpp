#include "xml/number_format.h"
#include "core/caller_text.h"

#include <algorithm>
#include <string>

#include "xml/unicode_props.h"

namespace corvane {

namespace {

struct Spelling {
    std::string_view text;  // lower case
    NamedFormat format;
};

constexpr Spelling kSpellings[] = {
    {"general", NamedFormat::General},
    {"integer", NamedFormat::Integer},
    {"0", NamedFormat::Integer},
    {"decimal2", NamedFormat::Decimal2},
    {"0.00", NamedFormat::Decimal2},
    {"decimal4", NamedFormat::Decimal4},
    {"0.0000", NamedFormat::Decimal4},
    {"percentage", NamedFormat::Percentage},
    {"0%", NamedFormat::Percentage},
    {"percentage_decimal", NamedFormat::PercentageDecimal},
    {"0.00%", NamedFormat::PercentageDecimal},
    {"currency", NamedFormat::Currency},
    {"$#,##0.00", NamedFormat::Currency},
    {"currency_rounded", NamedFormat::CurrencyRounded},
    {"$#,##0", NamedFormat::CurrencyRounded},
    {"date", NamedFormat::Date},
    {"datetime", NamedFormat::DateTime},
    {"yyyy-mm-dd hh:mm:ss", NamedFormat::DateTime},
    {"time", NamedFormat::Time},
    {"hh:mm:ss", NamedFormat::Time},
    {"scientific", NamedFormat::Scientific},
    {"0.00e+00", NamedFormat::Scientific},
    {"fraction", NamedFormat::Fraction},
    {"# ?/?", NamedFormat::Fraction},
    {"fraction_two_digits", NamedFormat::FractionTwoDigits},
    {"# ?\?/?\?", NamedFormat::FractionTwoDigits},
    {"thousands", NamedFormat::Thousands},
    {"#,##0", NamedFormat::Thousands},
    {"percentage_integer", NamedFormat::PercentageInteger},
};

// The longest accepted spelling; anything longer cannot match.
constexpr size_t kMaxSpelling = std::max_element(std::begin(kSpellings), std::end(kSpellings),
                                                 [](const Spelling& a, const Spelling& b) {
                                                     return a.text.size() < b.text.size();
                                                 })->text.size();

std::string invalid_code_message(std::string_view code) {
    std::string m = "Invalid format code: ";
    m += echo(code);
    m += ". Use valid Excel format codes like '0.00', '#,##0', or named formats like "
         "'currency', 'decimal2'";
    return m;
}

}  // namespace

std::optional<NumberFormat> parse_number_format(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // ASCII lower-casing decides exactly what full Unicode lower-casing would:
    // every spelling is ASCII, and the one non-ASCII code point that lower-cases
    // to ASCII (U+212A KELVIN SIGN, to "k") appears in no spelling.
    if (text.size() <= kMaxSpelling) {
        char lower[kMaxSpelling];
        bool ascii = true;
        for (size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        }
        if (ascii) {
            std::string_view key(lower, text.size());
            for (const auto& s : kSpellings)
                if (s.text == key) return NumberFormat{s.format};
        }
    }
    return NumberFormat{CustomFormat{std::string(text)}};
}

std::optional<NamedFormat> type_default_format(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Date32:
        case ArrowTypeId::Date64: return NamedFormat::Date;
        case ArrowTypeId::Timestamp: return NamedFormat::DateTime;
        default: return std::nullopt;
    }
}

uint32_t named_format_id(NamedFormat f) {
    switch (f) {
        case NamedFormat::General: return 0;
        case NamedFormat::Integer: return 165;
        case NamedFormat::Decimal2: return 166;
        case NamedFormat::Decimal4: return 167;
        case NamedFormat::Percentage: return 9;
        case NamedFormat::PercentageDecimal: return 10;
        case NamedFormat::Currency: return 168;
        case NamedFormat::CurrencyRounded: return 169;
        case NamedFormat::Date: return 14;
        case NamedFormat::DateTime: return 164;
        case NamedFormat::Time: return 170;
        case NamedFormat::Scientific: return 175;
        case NamedFormat::Fraction: return 176;
        case NamedFormat::FractionTwoDigits: return 177;
        case NamedFormat::Thousands: return 173;
        case NamedFormat::PercentageInteger: return 174;
    }
    return 0;
}

std::string_view named_format_code(NamedFormat f) {
    switch (f) {
        case NamedFormat::General: return "General";
        case NamedFormat::Integer: return "0";
        case NamedFormat::Decimal2: return "0.00";
        case NamedFormat::Decimal4: return "0.0000";
        case NamedFormat::Percentage: return "0%";
        case NamedFormat::PercentageDecimal: return "0.00%";
        case NamedFormat::Currency: return "$#,##0.00";
        case NamedFormat::CurrencyRounded: return "$#,##0";
        case NamedFormat::Date: return "mm-dd-yy";
        case NamedFormat::DateTime: return "yyyy-mm-dd hh:mm:ss";
        case NamedFormat::Time: return "hh:mm:ss";
        case NamedFormat::Scientific: return "0.00E+00";
        case NamedFormat::Fraction: return "# ?/?";
        case NamedFormat::FractionTwoDigits: return "# ?\?/?\?";
        case NamedFormat::Thousands: return "#,##0";
        case NamedFormat::PercentageInteger: return "0%";
    }
    return "General";
}

StyleIndexOrError resolve_number_format(StyleRegistry& registry, const NumberFormat& format) {
    if (const auto* named = std::get_if<NamedFormat>(&format)) return named_format_id(*named);
    const std::string& code = std::get<CustomFormat>(format).code;
    for (const auto& known : registry.custom_num_fmts)
        if (known.code == code) return known.id;
    // Words and blanks alone are refused so that a mistyped named format fails
    // the write instead of silently becoming a format that shows the word.
    if (only_letters_and_spaces(code)) return invalid_code_message(code);
    const uint32_t id = registry.next_num_fmt_id++;
    registry.custom_num_fmts.push_back(CustomNumFmt{id, code});
    return id;
}

}  // namespace corvane
