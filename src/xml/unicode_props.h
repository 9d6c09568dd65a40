#pragma once
// Code points of UTF-8 text and the two Unicode properties that decide whether
// a custom number-format code is made of words only and which characters a
// table name may hold: Alphabetic and White_Space.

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

// True when every code point of the UTF-8 text is alphabetic or white space
// (so also for empty text). A byte that does not start a valid UTF-8 sequence
// counts as a character with neither property.
bool only_letters_and_spaces(std::string_view utf8);

}  // namespace corvane
