#pragma once
// Whether a custom number-format code is one spreadsheet programs read: up
// to four sections split by ';', each made of colour, condition, locale and
// elapsed-time brackets, quoted and escaped literals, '_x' blanks and '*x'
// fills, '@', date and time tokens, AM/PM, and digit placeholders with their
// decimal point, thousands commas, percent, exponent and fraction bar.
// A pure function of the text, so that it can be checked on its own.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Nothing for a readable code; otherwise what is wrong with it, as a
// sentence that names the offending piece ("The letter 'c' stands outside
// quotes.").
std::optional<std::string> number_format_code_error(std::string_view code);

inline bool is_number_format_code(std::string_view code) { return !number_format_code_error(code); }

}  // namespace corvane
