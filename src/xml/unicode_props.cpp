/*
 * Decodes UTF-8 one code point at a time and tests code points against range tables. Both property
 * tests share one binary search, which relies on ranges sorted by first and not overlapping.
 */
#include "xml/unicode_props.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "xml/unicode_props_table.h"

namespace corvane {

namespace {

using unicode_props::CodePointRange;

template <size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t c, const CodePointRange& r) { return c < r.first; });
    // Just the last range starting at or before cp can hold it; there is none when cp precedes the
    // whole table.
    return it != std::begin(ranges) && cp <= std::prev(it)->last;
}

}  // namespace

std::optional<DecodedCodePoint> decode_utf8(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return DecodedCodePoint{b0, 1};
    size_t length;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    if (s.size() < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return DecodedCodePoint{cp, length};
}

bool is_alphabetic(char32_t cp) { return in_ranges(unicode_props::kAlphabetic, cp); }

bool is_white_space(char32_t cp) { return in_ranges(unicode_props::kWhiteSpace, cp); }

}  // namespace corvane
