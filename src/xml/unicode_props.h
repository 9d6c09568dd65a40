#pragma once
// Code points of UTF-8 text and two Unicode properties: Alphabetic, which
// decides which characters a number-format code must quote and a table name
// may hold, and White_Space.

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane {

struct DecodedCodePoint {
    char32_t cp;
    size_t length;  // bytes taken from the text
};

// One code point from the start of `s` (not empty), or nothing for a byte that
// does not begin a well-formed sequence: overlong forms, surrogates, values past
// U+10FFFF and truncated sequences are all refused.
std::optional<DecodedCodePoint> decode_utf8(std::string_view s);

bool is_alphabetic(char32_t cp);
bool is_white_space(char32_t cp);

}  // namespace corvane
