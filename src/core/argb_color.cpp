/*
 * Validates colour text while building its stored form; a refusal is an empty optional, and its
 * message comes from a separate call.
 */
#include "core/argb_color.h"

#include "core/caller_text.h"

namespace corvane {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char upper(char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<std::string> normalize_argb(std::string_view text) {
    // Only one '#' is dropped before the length test, so "##FF0000" leaves seven characters and is
    // refused.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::string argb;
    argb.reserve(8);
    // Six digits carry no alpha, so "#1a2b3c" becomes "FF1A2B3C".
    if (text.size() == 6) argb = "FF";
    for (char c : text) {
        if (!is_hex(c)) return std::nullopt;
        argb.push_back(upper(c));
    }
    return argb;
}

std::string invalid_color_message(std::string_view option, std::string_view text) {
    std::string m;
    m.append(option).append(" ").append(echo(text)).append(
        " is not a colour: use six hexadecimal digits RRGGBB (with or without #) or eight AARRGGBB");
    return m;
}

}  // namespace corvane
