// The table-name checks against a plain reference: characters, length and
// the names that read as cell references; and the workbook-wide uniqueness
// check, blind to the case of ASCII letters.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/feature_specs.h"
#include "support/ascii_case.h"
#include "writer/table_names.h"
#include "xml/unicode_props.h"

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Letters then digits, as an A1 reference inside the grid (A1 to XFD1048576).
bool reads_as_a1(std::string_view s) {
    size_t letters = 0;
    while (letters < s.size() && letter(s[letters])) ++letters;
    if (letters < 1 || letters > 3 || letters == s.size()) return false;
    long column = 0;
    for (size_t i = 0; i < letters; ++i) column = column * 26 + (std::tolower(s[i]) - 'a' + 1);
    long row = 0;
    for (size_t i = letters; i < s.size(); ++i) {
        if (!digit(s[i])) return false;
        row = std::min(row * 10 + (s[i] - '0'), 10'000'000L);
    }
    return column <= 16384 && row >= 1 && row <= 1048576;
}

// R, C, RC, R1C1, R2C, RC3 in either case.
bool reads_as_r1c1(std::string_view s) {
    if (s == "R" || s == "r" || s == "C" || s == "c") return true;
    if (s.empty() || std::tolower(s[0]) != 'r') return false;
    size_t i = 1;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == s.size() || std::tolower(s[i]) != 'c') return false;
    for (++i; i < s.size(); ++i)
        if (!digit(s[i])) return false;
    return true;
}

bool reference_valid(std::string_view name) {
    if (name.empty()) return false;
    size_t chars = 0;
    for (std::string_view rest = name; !rest.empty(); ++chars) {
        const auto d = corvane::decode_utf8(rest);
        if (!d) return false;
        const char32_t cp = d->cp;
        bool ok;
        if (cp == '_' || cp == '\\') ok = true;
        else if (cp >= 0x80) ok = corvane::is_alphabetic(cp);
        else ok = letter(static_cast<char>(cp)) || (chars > 0 && (cp == '.' || digit(static_cast<char>(cp))));
        if (!ok) return false;
        rest.remove_prefix(d->length);
    }
    return chars <= 255 && !reads_as_a1(name) && !reads_as_r1c1(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const corvane::Status s = corvane::validate_table_name(name, "Table name");
    if (s.ok() != reference_valid(name)) {
        std::fprintf(stderr, "validate_table_name gave %s, the reference the other\n", s.ok() ? "ok" : "an error");
        std::abort();
    }
    // Room for the characters added below.
    if (!s.ok() || size > 200) return 0;
    // Two tables whose names differ in ASCII letter case only.
    corvane::TableSpec a, b;
    a.name = a.display_name = name;
    b.name = fuzz::swap_ascii_case(name);
    b.display_name = "_" + name;
    if (corvane::check_table_names({&a, &b}).ok()) {
        std::fprintf(stderr, "two table names that differ only in letter case were both accepted\n");
        std::abort();
    }
    b.name = "_" + name + "_";
    if (!corvane::check_table_names({&a, &b}).ok()) {
        std::fprintf(stderr, "two different valid table names were refused\n");
        std::abort();
    }
    return 0;
}
