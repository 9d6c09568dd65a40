/*
 * Checks a table name by decoding it one code point at a time and then testing its whole text
 * against the two cell reference notations, and finds duplicates through maps keyed by the
 * lowercased name. Each text passes the single-name check before it enters a map. Names and
 * display names have separate maps, so one table may use the same text for both. The first failure
 * ends the check and is returned.
 */
#include "writer/table_names.h"
#include "core/caller_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "xml/unicode_props.h"

namespace corvane {

namespace {

constexpr size_t kMaxTableNameChars = 255;
constexpr uint64_t kLastGridColumn = 16384;  // XFD
constexpr uint64_t kLastGridRow = 1048576;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Digits from `s` as a number, saturating well above any grid limit.
uint64_t digits_value(std::string_view s) {
    uint64_t v = 0;
    // The cap at each step keeps v * 10 from overflowing however long the digits are: 99999999
    // reaches 1048577 at its seventh digit and stays there, one past the last row.
    for (char c : s) v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), kLastGridRow + 1);
    return v;
}

size_t leading(std::string_view s, bool (*is)(char)) {
    size_t n = 0;
    while (n < s.size() && is(s[n])) ++n;
    return n;
}

// B3 or XFD1048576: one to three letters naming a column of the grid, then a
// row number inside it.
bool is_a1_reference(std::string_view s) {
    const size_t letters = leading(s, is_ascii_letter);
    if (letters == 0 || letters > 3) return false;
    const std::string_view digits = s.substr(letters);
    if (digits.empty() || leading(digits, is_ascii_digit) != digits.size()) return false;
    // Base 26 with A as 1: XFD gives 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the
    // last column. XFE gives 16385 and so is no reference.
    uint64_t column = 0;
    for (size_t i = 0; i < letters; ++i)
        column = column * 26 + static_cast<uint64_t>(ascii_lower(s[i]) - 'a' + 1);
    const uint64_t row = digits_value(digits);
    return column <= kLastGridColumn && row >= 1 && row <= kLastGridRow;
}

// R, C, RC, R1C1, R2C, RC3 in either case: references in the other notation.
bool is_r1c1_reference(std::string_view s) {
    if (s.size() == 1) return s == "R" || s == "r" || s == "C" || s == "c";
    if (s.empty() || ascii_lower(s[0]) != 'r') return false;
    std::string_view rest = s.substr(1);
    // Both numbers may be absent and neither has a limit, unlike in the A1 form. R2 without a C
    // fails the next test, but is_a1_reference catches it as column R, row 2.
    rest.remove_prefix(leading(rest, is_ascii_digit));
    if (rest.empty() || ascii_lower(rest[0]) != 'c') return false;
    rest.remove_prefix(1);
    return leading(rest, is_ascii_digit) == rest.size();
}

bool allowed_in_name(char32_t cp, bool first) {
    if (cp == '_' || cp == '\\') return true;
    // Beyond ASCII the position makes no difference; `first` bars only the dot and ASCII digits
    // from the start.
    if (cp >= 0x80) return is_alphabetic(cp);
    const char c = static_cast<char>(cp);
    return is_ascii_letter(c) || (!first && (c == '.' || is_ascii_digit(c)));
}

std::string quoted(std::string_view what, std::string_view name) {
    return std::string(what) + " " + echo(name);
}

// The key under which two names count as the same.
std::string folded(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = ascii_lower(c);
    return key;
}

}  // namespace

Status validate_table_name(std::string_view name, std::string_view what) {
    if (name.empty()) return WriteError::validation(std::string(what) + " is empty");
    size_t chars = 0;
    // Counts code points, not bytes, so the limit of 255 holds for names in any script; text that
    // does not decode as UTF-8 is refused here.
    for (std::string_view rest = name; !rest.empty(); ++chars) {
        const std::optional<DecodedCodePoint> d = decode_utf8(rest);
        if (!d || !allowed_in_name(d->cp, chars == 0))
            return WriteError::validation(
                quoted(what, name) +
                " contains invalid chars: a table name starts with a letter, '_' or '\\' and holds "
                "only letters, digits, '_', '.' and '\\'");
        rest.remove_prefix(d->length);
    }
    if (chars > kMaxTableNameChars)
        return WriteError::validation(quoted(what, name) + " exceeds 255 chars");
    if (is_a1_reference(name) || is_r1c1_reference(name))
        return WriteError::validation(quoted(what, name) + " reads as a cell reference");
    return {};
}

Status check_table_names(const std::vector<const TableSpec*>& tables) {
    using Seen = std::unordered_map<std::string, const std::string*>;
    auto check = [](Seen& seen, const std::string& text, std::string_view what) -> Status {
        if (Status s = validate_table_name(text, what); !s) return s;
        // emplace leaves an existing entry alone, so on a duplicate `it` points to the earlier
        // spelling, which the message quotes.
        auto [it, fresh] = seen.emplace(folded(text), &text);
        if (!fresh)
            return WriteError::validation(quoted(what, text) + " is used twice (also as '" +
                                          *it->second +
                                          "'); table names are unique in a workbook, whatever their case");
        return {};
    };
    Seen names;
    Seen display_names;
    for (const TableSpec* table : tables) {
        if (Status s = check(names, table->name, "Table name"); !s) return s;
        if (Status s = check(display_names, table->display_name, "Table display name"); !s) return s;
    }
    return {};
}

}  // namespace corvane
