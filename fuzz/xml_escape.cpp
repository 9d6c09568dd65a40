// The XML text escaper against a plain byte-by-byte reference: both forms
// (attribute-safe text and cell text), appended after whatever the buffer
// already holds, and the cell-length count that goes with them.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/byte_buffer.h"
#include "xml/text.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input, std::string_view got, std::string_view want) {
    std::fprintf(stderr, "%s differs for %zu input bytes\n  got:  %.*s\n  want: %.*s\n", what, input.size(),
                 static_cast<int>(got.size()), got.data(), static_cast<int>(want.size()), want.data());
    std::abort();
}

// One character of the input as the reference reads it: its length in
// bytes and code point, or length 1 and no code point for a byte that
// starts no well-formed UTF-8 sequence.
struct Char {
    size_t length = 1;
    long cp = -1;
};

Char next_char(std::string_view s, size_t i) {
    const unsigned b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {1, static_cast<long>(b)};
    size_t n = 0;
    long cp = 0;
    long lowest = 0;
    if ((b & 0xE0) == 0xC0) { n = 2; cp = b & 0x1F; lowest = 0x80; }
    else if ((b & 0xF0) == 0xE0) { n = 3; cp = b & 0x0F; lowest = 0x800; }
    else if ((b & 0xF8) == 0xF0) { n = 4; cp = b & 0x07; lowest = 0x10000; }
    else return {};
    if (i + n > s.size()) return {};
    for (size_t k = 1; k < n; ++k) {
        const unsigned c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return {};
        cp = cp * 64 + (c & 0x3F);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {n, cp};
}

std::string hex_escape(long unit) {
    char text[8];
    std::snprintf(text, sizeof text, "_x%04lX_", unit);
    return text;
}

bool hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string reference_escape(std::string_view s, bool cell) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const Char c = next_char(s, i);
        const std::string_view raw = s.substr(i, c.length);
        i += c.length;
        switch (c.cp) {
            case -1: out += "\xEF\xBF\xBD"; continue;
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&apos;"; continue;
            case 0xFFFE:
            case 0xFFFF: out += cell ? hex_escape(c.cp) : "\xEF\xBF\xBD"; continue;
            default: break;
        }
        if (c.cp < 0x20) {
            if (cell) out += c.cp == '\t' || c.cp == '\n' ? std::string(raw) : hex_escape(c.cp);
            else if (c.cp == '\t') out += "&#9;";
            else if (c.cp == '\n') out += "&#10;";
            else if (c.cp == '\r') out += "&#13;";
            else out += "\xEF\xBF\xBD";
            continue;
        }
        const size_t at = i - 1;
        if (cell && c.cp == '_' && at + 7 <= s.size() && (s[at + 1] == 'x' || s[at + 1] == 'X') &&
            hex_digit(s[at + 2]) && hex_digit(s[at + 3]) && hex_digit(s[at + 4]) && hex_digit(s[at + 5]) &&
            s[at + 6] == '_') {
            out += "_x005F_";
            continue;
        }
        out += raw;
    }
    return out;
}

size_t reference_length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Char c = next_char(s, i);
        i += c.length;
        units += c.cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte: how much the buffer holds before the text is appended,
    // so that the escaper starts at every alignment and near every capacity.
    const size_t prefix = data[0] % 72;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const bool cell : {false, true}) {
        corvane::ByteBuffer out;
        if (data[0] & 0x80) out.reserve(prefix + text.size());
        out.append(std::string(prefix, '.'));
        if (cell) corvane::xml_escape_cell_text(out, text);
        else corvane::xml_escape(out, text);
        const std::string want = std::string(prefix, '.') + reference_escape(text, cell);
        if (out.view() != want) mismatch(cell ? "xml_escape_cell_text" : "xml_escape", text, out.view(), want);
    }
    const size_t length = reference_length(text);
    if (corvane::cell_text_length(text) != length) {
        std::fprintf(stderr, "cell_text_length %zu, want %zu\n", corvane::cell_text_length(text), length);
        std::abort();
    }
    if (corvane::fits_in_cell(text) != (length <= corvane::kMaxCellTextLength)) {
        std::fprintf(stderr, "fits_in_cell wrong for %zu units\n", length);
        std::abort();
    }
    return 0;
}
