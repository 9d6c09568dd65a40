// The colour check against a plain reference: six or eight hexadecimal
// digits, one optional '#' in front, written upper-case with alpha first.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/argb_color.h"

namespace {

std::optional<std::string> reference(std::string_view text) {
    if (text.size() > 0 && text[0] == '#') text = text.substr(1);
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
        else if (c >= 'a' && c <= 'f') digits += static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'F') digits += c;
        else return std::nullopt;
    }
    if (digits.size() == 6) return "FF" + digits;
    if (digits.size() == 8) return digits;
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto got = corvane::normalize_argb(text);
    const auto want = reference(text);
    if (got != want) {
        std::fprintf(stderr, "normalize_argb(%.*s): got %s, want %s\n", static_cast<int>(size), text.data(),
                     got ? got->c_str() : "nothing", want ? want->c_str() : "nothing");
        std::abort();
    }
    const std::string message = corvane::invalid_color_message("tab_color", text);
    // The message quotes a short ASCII text whole (longer ones are cut, on a
    // character boundary, to their start).
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && text.size() <= 40 && message.find(text) == std::string::npos) std::abort();
    return 0;
}
