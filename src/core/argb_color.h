#pragma once
// Colours as callers write them ("FF0000", "#FF0000", "80FF0000") and as the
// file format stores them (eight upper-case hexadecimal digits, alpha first).

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// "RRGGBB" and "#RRGGBB" become opaque "FFRRGGBB"; "AARRGGBB" (with or
// without "#") is kept. Either letter case, written upper-case. Anything
// else is not a colour.
std::optional<std::string> normalize_argb(std::string_view text);

// The message of a refused colour, naming the option and the text.
std::string invalid_color_message(std::string_view option, std::string_view text);

}  // namespace corvane
