// XML text escaping. Besides the five entities, text must reach the file as
// something every XML parser accepts: malformed UTF-8 and characters XML 1.0
// cannot carry would otherwise make a workbook that readers refuse while the
// write reported success.

#include <cstring>

#include "xml/text.h"

namespace corvane {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Non-zero exactly when some byte of `word` equals `c`, or is below `n`
// (n <= 128). Only "any" is trusted; the position is found byte by byte.
constexpr uint64_t has_byte(uint64_t word, unsigned char c) {
    uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}
constexpr uint64_t has_less(uint64_t word, unsigned char n) {
    return (word - kOnes * n) & ~word & kHighs;
}

// Bytes that may need more than a copy: the five specials, control bytes, and
// every non-ASCII byte (checked as UTF-8). Cell text also stops at '_' for
// the _xHHHH_ escape.
template <bool Cell>
constexpr bool needs_care(unsigned char c) {
    return c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' ||
           (Cell && c == '_');
}

// Whether any of eight bytes may need care.
template <bool Cell>
bool word_needs_care(uint64_t w) {
    uint64_t hit = (w & kHighs) | has_less(w, 0x20) | has_byte(w, '&') | has_byte(w, '<') |
                   has_byte(w, '>') | has_byte(w, '"') | has_byte(w, '\'');
    if constexpr (Cell) hit |= has_byte(w, '_');
    return hit != 0;
}

// Length of the well-formed UTF-8 sequence starting at p[0] (a byte >= 0x80),
// or 0 when it is malformed (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, or cut short). `cp` receives the code point.
size_t utf8_sequence(const unsigned char* p, size_t avail, uint32_t& cp) {
    const unsigned char b0 = p[0];
    size_t n;
    uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    if (avail < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void append_entity(ByteBuffer& out, char c) {
    switch (c) {
        case '&': out.lit("&amp;"); break;
        case '<': out.lit("&lt;"); break;
        case '>': out.lit("&gt;"); break;
        case '"': out.lit("&quot;"); break;
        default: out.lit("&apos;"); break;
    }
}

// The spreadsheet escape for one UTF-16 unit: _xHHHH_ in upper-case hex.
void append_hex_escape(ByteBuffer& out, uint32_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* p = out.grow_for(7);
    p[0] = '_';
    p[1] = 'x';
    p[2] = kHex[(unit >> 12) & 0xF];
    p[3] = kHex[(unit >> 8) & 0xF];
    p[4] = kHex[(unit >> 4) & 0xF];
    p[5] = kHex[unit & 0xF];
    p[6] = '_';
    out.commit(7);
}

// &#9;, &#10; or &#13;: white space that attribute normalisation leaves alone.
void append_char_reference(ByteBuffer& out, unsigned char c) {
    switch (c) {
        case '\t': out.lit("&#9;"); break;
        case '\n': out.lit("&#10;"); break;
        default: out.lit("&#13;"); break;
    }
}

constexpr bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when p[i] starts a literal _xHHHH_, which readers would decode.
bool starts_hex_escape(const char* p, size_t size, size_t i) {
    return i + 7 <= size && (p[i + 1] == 'x' || p[i + 1] == 'X') && is_hex(p[i + 2]) &&
           is_hex(p[i + 3]) && is_hex(p[i + 4]) && is_hex(p[i + 5]) && p[i + 6] == '_';
}

// The slow path from the first byte needing care; returns nothing, appends all.
template <bool Cell>
void escape_from(ByteBuffer& out, const char* p, size_t size, size_t i) {
    size_t run = 0;  // start of the bytes not yet copied
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (!needs_care<Cell>(c)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            uint32_t cp = 0;
            size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p + i), size - i, cp);
            if (n == 0) {  // malformed: one replacement character per bad byte
                out.append(p + run, i - run);
                out.lit(kReplacement);
                run = ++i;
                continue;
            }
            if (cp == 0xFFFE || cp == 0xFFFF) {  // not XML characters
                out.append(p + run, i - run);
                if constexpr (Cell) append_hex_escape(out, cp);
                else out.lit(kReplacement);
                run = i += n;
                continue;
            }
            i += n;
            continue;
        }
        if (c == '_') {  // only reached for cell text
            if (starts_hex_escape(p, size, i)) {
                out.append(p + run, i - run);
                append_hex_escape(out, '_');
                run = ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c < 0x20) {
            // In cell text, tab and line feed survive as they are, and a carriage
            // return (which every parser would turn into a line feed) is escaped.
            // Other text may stand in an attribute, where parsers turn all three
            // into blanks, so there they are character references.
            if constexpr (Cell) {
                if (c == '\t' || c == '\n') {
                    ++i;
                    continue;
                }
            }
            out.append(p + run, i - run);
            if (!Cell && (c == '\t' || c == '\n' || c == '\r')) {
                append_char_reference(out, c);
                run = ++i;
                continue;
            }
            if constexpr (Cell) append_hex_escape(out, c);
            else out.lit(kReplacement);
            run = ++i;
            continue;
        }
        out.append(p + run, i - run);
        append_entity(out, static_cast<char>(c));
        run = ++i;
    }
    out.append(p + run, size - run);
}

// Copies while it scans, eight bytes at a time, up to the first byte needing
// care; most text has none, and the copy then costs no second pass.
template <bool Cell>
void escape(ByteBuffer& out, std::string_view text) {
    const char* p = text.data();
    const size_t size = text.size();
    char* dst = out.grow_for(size);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (word_needs_care<Cell>(w)) break;
        std::memcpy(dst + i, &w, 8);
    }
    if (i < size && i + 8 > size) {
        // Fewer than eight bytes left: the last eight as one word, overlapping
        // bytes already copied, or for text under eight bytes its first and
        // last four side by side. Only a byte needing care sends the rest
        // through the loop below.
        if (size >= 8) {
            uint64_t w;
            std::memcpy(&w, p + size - 8, 8);
            if (!word_needs_care<Cell>(w)) {
                std::memcpy(dst + size - 8, &w, 8);
                i = size;
            }
        } else if (size >= 4) {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + size - 4, 4);
            if (!word_needs_care<Cell>(head | (uint64_t{tail} << 32))) {
                std::memcpy(dst, &head, 4);
                std::memcpy(dst + size - 4, &tail, 4);
                i = size;
            }
        }
    }
    for (; i < size && !needs_care<Cell>(static_cast<unsigned char>(p[i])); ++i) dst[i] = p[i];
    out.commit(i);
    if (i < size) escape_from<Cell>(out, p + i, size - i, 0);
}

}  // namespace

void xml_escape(ByteBuffer& out, std::string_view text) { escape<false>(out, text); }

void xml_escape_cell_text(ByteBuffer& out, std::string_view text) { escape<true>(out, text); }

size_t cell_text_length(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t units = 0;
    for (size_t i = 0; i < size;) {
        if (p[i] < 0x80) {
            ++i;
            ++units;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = utf8_sequence(p + i, size - i, cp);
        if (n == 0) {  // becomes one U+FFFD
            ++i;
            ++units;
            continue;
        }
        i += n;
        units += cp >= 0x10000 ? 2 : 1;  // a surrogate pair
    }
    return units;
}

}  // namespace corvane
