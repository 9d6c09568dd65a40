/*
 * Turns the text a caller gives for a cell format into a NumberFormat, and that into the numeric
 * id used for styles. Parsing compares the text only with a table of spellings and keeps other
 * non-empty text as a custom code, so an unreadable code passes parsing and is refused when it is
 * resolved. Resolving maps a named format to a fixed id, while a custom code is looked up in the
 * registry, then checked, then added. The refusal message suggests the named format nearest by
 * edit distance.
 */
#include "xml/number_format.h"
#include "core/caller_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "xml/number_format_code.h"

namespace corvane {

namespace {

// One text accepted for a named format. The text must be lower case, because the lookup folds only
// the caller's side.
struct Spelling {
    std::string_view text;  // lower case
    NamedFormat format;
};

// '0%' leads to Percentage, so PercentageInteger, which displays with the same code, is reached
// from text only by its name. 'mm-dd-yy' has no row and stays a custom code.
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
                                                     // Comparing by length makes kMaxSpelling 19, the
                                                     // size of 'yyyy-mm-dd hh:mm:ss'; it grows by itself
                                                     // when a longer row is added.
                                                     return a.text.size() < b.text.size();
                                                 })->text.size();

// The named formats by name, in the order a caller reads them in the message.
constexpr std::string_view kNames[] = {
    "general",  "integer",          "decimal2", "decimal4", "percentage", "percentage_decimal",
    "currency", "currency_rounded", "date",     "datetime", "time",       "scientific",
    "fraction", "fraction_two_digits", "thousands", "percentage_integer",
};

// Edits (insertions, deletions, substitutions) from a to b.
size_t edit_distance(std::string_view a, std::string_view b) {
    // A single row of the distance table is kept: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b. It starts as 0, 1, 2, ... because j
    // characters take j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j - 1, which has already been overwritten in
        // row by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The candidates are deleting a[i - 1], inserting b[j - 1], and substituting, which is
            // free when the characters match.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The named format a mistyped name most likely meant (the first of equals),
// or nothing when none is near enough to be the one meant.
std::optional<std::string_view> closest_name(std::string_view code) {
    std::string lowered(code);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view best;
    size_t best_distance = SIZE_MAX;
    for (std::string_view name : kNames) {
        const size_t d = edit_distance(lowered, name);
        // The strict comparison keeps the earlier name on a tie: 'decimal3' is one edit from both
        // 'decimal2' and 'decimal4' and yields 'decimal2'.
        if (d < best_distance) best = name, best_distance = d;
    }
    // The edits may reach half the length of the name. 'percent' is 3 edits from 'percentage', and
    // 6 <= 10 suggests it; 'xyz' is 4 edits from 'date', and 8 > 4 suggests nothing.
    if (2 * best_distance > best.size()) return std::nullopt;
    return best;
}

// The reason goes in as a whole sentence with its own full stop, since the suggestion and the list
// of names follow it directly.
std::string invalid_code_message(std::string_view code, std::string_view reason) {
    std::string m = "Invalid format code: ";
    m += echo(code);
    m += ". ";
    m += reason;
    if (const std::optional<std::string_view> name = closest_name(code)) {
        m += " Did you mean the named format '";
        m += *name;
        m += "'?";
    }
    m += " Named formats: ";
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (i > 0) m += ", ";
        m += kNames[i];
    }
    return m;
}

}  // namespace

std::optional<NumberFormat> parse_number_format(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // ASCII lower-casing decides exactly what full Unicode lower-casing would:
    // every spelling is ASCII, and the one non-ASCII code point that lower-cases
    // to ASCII (U+212A KELVIN SIGN, to "k") appears in no spelling.
    if (text.size() <= kMaxSpelling) {
        // The length test above keeps the index inside this array.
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
    // The original text is stored, not the folded copy, because case matters inside quoted text.
    // Whether the code is readable is checked in resolve_number_format.
    return NumberFormat{CustomFormat{std::string(text)}};
}

std::optional<NumberFormat> type_default_format(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Date32:
        case ArrowTypeId::Date64: return NamedFormat::Date;
        case ArrowTypeId::Timestamp: return NamedFormat::DateTime;
        case ArrowTypeId::Time32:
        case ArrowTypeId::Time64: return NamedFormat::Time;
        // The one default that is a custom code: the named Time format has plain 'hh', without the
        // brackets that count elapsed hours.
        case ArrowTypeId::Duration: return CustomFormat{std::string(kElapsedTimeCode)};
        default: return std::nullopt;
    }
}

// In the spreadsheet file format, ids below 164 are reserved for built-in formats, here 0, 9, 10
// and 14; custom formats take ids from 164 up.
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

// Percentage and PercentageInteger both give "0%" although their ids are 9 and 174, so a code
// alone does not identify a named format.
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
    // Looking the code up first lets a repeated code reuse its id without being scanned again.
    if (auto known = custom_num_fmt_id(registry, code)) return *known;
    // A code spreadsheet programs cannot read (a mistyped named format, most
    // often) fails the write instead of becoming cells that show "###".
    if (std::optional<std::string> reason = number_format_code_error(code))
        return invalid_code_message(code, *reason);
    // Only a new code that passed the check gets here, so a refused one is not added to the
    // registry.
    return add_custom_num_fmt(registry, code);
}

}  // namespace corvane
