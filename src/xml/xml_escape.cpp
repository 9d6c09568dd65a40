#include <cstring>

#include "xml/text.h"

namespace corvane {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Non-zero exactly when some byte of `word` equals `c`. Only "any" is
// trusted; the byte position is found again byte by byte.
constexpr uint64_t has_byte(uint64_t word, unsigned char c) {
    uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

constexpr bool is_special(unsigned char c) {
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// Position of the first special character, or size when there is none.
// Most cell text has none, so the common case is eight bytes per step.
size_t find_special(const char* p, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (has_byte(w, '&') | has_byte(w, '<') | has_byte(w, '>') | has_byte(w, '"') |
            has_byte(w, '\''))
            break;
    }
    for (; i < size; ++i)
        if (is_special(static_cast<unsigned char>(p[i]))) return i;
    return size;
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

}  // namespace

void xml_escape(ByteBuffer& out, std::string_view text) {
    const char* p = text.data();
    size_t size = text.size();
    size_t special = find_special(p, size);
    if (special == size) {
        out.append(p, size);
        return;
    }
    size_t run_start = 0;
    for (size_t i = special; i < size; ++i) {
        if (!is_special(static_cast<unsigned char>(p[i]))) continue;
        out.append(p + run_start, i - run_start);
        append_entity(out, p[i]);
        run_start = i + 1;
    }
    out.append(p + run_start, size - run_start);
}

}  // namespace corvane
