#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xml/shortest_decimal.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Doubles below this magnitude hold every integer exactly.
constexpr double kTwoPow53 = 9007199254740992.0;

template <size_t N>
char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

constexpr uint64_t kAsciiZeros = 0x3030'3030'3030'3030ull;

// The significant digits of a positive finite x = d1.d2...dn * 10^exponent:
// digit characters in words of eight (the first character the lowest byte),
// zeros after them. The text is cut out of the words with shifts in
// registers: storing bytes and reading them back at another offset would
// stall the processor on every number.
struct Digits {
    uint64_t words[5] = {kAsciiZeros, kAsciiZeros, kAsciiZeros, kAsciiZeros, kAsciiZeros};
    int n = 0;
    int exponent = 0;

    // Characters from..from+7 (from <= 31), as one word to store.
    uint64_t at(int from) const {
        const int shift = from % 8 * 8;
        // (next << 1) << (63 - shift) is next << (64 - shift), and 0 for shift 0.
        return (words[from / 8] >> shift) | ((words[from / 8 + 1] << 1) << (63 - shift));
    }
};

char* put_word(char* p, uint64_t word) {
    std::memcpy(p, &word, 8);
    return p + 8;
}

// The eight decimal digits of v < 10^8, zeros in front, as one word in
// memory order: both halves of four digits, then the pairs, then the single
// digits are split in parallel lanes by multiplying with scaled reciprocals
// (10486 / 2^20 is 1/100 and 103 / 2^10 is 1/10, exactly enough in range).
uint64_t eight_digits(uint64_t v) {
    const uint64_t fours = (v / 10000) | ((v % 10000) << 32);
    const uint64_t high_pairs = ((fours * 10486) >> 20) & 0x0000'007F'0000'007Full;
    const uint64_t pairs = high_pairs | ((fours - high_pairs * 100) << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & 0x000F'000F'000F'000Full;
    return tens | ((pairs - tens * 10) << 8) | kAsciiZeros;
}

// Zero digits at the end of a word of eight digit values.
int trailing_zero_digits(uint64_t digit_values) { return std::countl_zero(digit_values) / 8; }

// The digits of d. Its significand has 16 or 17 digits (it is at least
// 2^52); scaled to 17 it is one leading digit and two words of eight, and
// only the zeros at the end remain to be counted off.
Digits digits_of(const ShortestDecimal& d) {
    constexpr uint64_t kTenPow8 = 100'000'000;
    constexpr uint64_t kTenPow16 = kTenPow8 * kTenPow8;
    const bool seventeen = d.significand >= kTenPow16;
    const uint64_t f = seventeen ? d.significand : d.significand * 10;
    const uint64_t lead = f / kTenPow16;
    const uint64_t rest = f % kTenPow16;
    const uint64_t high = eight_digits(rest / kTenPow8);
    const uint64_t low = eight_digits(rest % kTenPow8);
    Digits out;
    out.words[0] = (lead | 0x30) | (high << 8);
    out.words[1] = (high >> 56) | (low << 8);
    out.words[2] = (low >> 56) | (kAsciiZeros << 8);
    const uint64_t high_values = high ^ kAsciiZeros;
    const uint64_t low_values = low ^ kAsciiZeros;
    const int trailing = low_values != 0    ? trailing_zero_digits(low_values)
                         : high_values != 0 ? 8 + trailing_zero_digits(high_values)
                                            : 16;
    out.n = 17 - trailing;
    out.exponent = d.exponent + (seventeen ? 16 : 15);
    return out;
}

// Outside the magnitudes shortest_decimal serves: the standard formatter's
// scientific form, d[.ddd]e+XX with two or three exponent digits.
Digits digits_from_standard_formatter(double x) {
    char sci[40];
    const char* end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
    const char* e = end[-4] == 'e' ? end - 4 : end - 5;
    int exponent = 0;
    for (const char* q = e + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
    char text[sizeof(Digits::words)];
    std::memset(text, '0', sizeof text);
    text[0] = sci[0];
    int n = 1;
    for (const char* q = sci + 2; q < e; ++q) text[n++] = *q;
    Digits d;
    std::memcpy(d.words, text, sizeof text);
    d.n = n;
    d.exponent = e[1] == '-' ? -exponent : exponent;
    return d;
}

// Writes d in the fixed layout and returns the end; writes up to 34 bytes.
char* layout(const Digits& d, char* p) {
    const int n = d.n;  // 1 to 17
    const int e = d.exponent;
    if (e >= -5 && e < 0) {  // 0.00123
        std::memcpy(p, "0.00000", 8);
        char* q = p + 1 - e;
        put_word(put_word(put_word(q, d.at(0)), d.at(8)), d.at(16));
        return q + n;
    }
    if (e >= 0 && e < n - 1) {  // 123.45: at most 16 digits on either side
        put_word(put_word(p, d.at(0)), d.at(8));
        p[e + 1] = '.';
        put_word(put_word(p + e + 2, d.at(e + 1)), d.at(e + 9));
        return p + n + 1;
    }
    if (e >= n - 1 && e <= 15) {  // 45292.0, 1000000000000000.0: the zeros come along
        put_word(put_word(p, d.at(0)), d.at(8));
        p += e + 1;
        std::memcpy(p, ".0", 2);
        return p + 2;
    }
    *p = static_cast<char>(d.at(0));  // 1e+16, 1.5e-7
    p[1] = '.';
    put_word(put_word(p + 2, d.at(1)), d.at(9));
    p += n > 1 ? n + 1 : 1;
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    return std::to_chars(p, p + 4, e < 0 ? -e : e).ptr;
}

}  // namespace

size_t float_text(double x, char* out) {
    if (std::isnan(x)) return static_cast<size_t>(put(out, "NaN") - out);
    char* p = out;
    if (std::signbit(x)) {
        *p++ = '-';
        x = -x;
    }
    if (std::isinf(x)) return static_cast<size_t>(put(p, "inf") - out);
    if (x == 0.0) return static_cast<size_t>(put(p, "0.0") - out);
    ShortestDecimal d;
    const Digits digits = shortest_decimal(x, d) ? digits_of(d) : digits_from_standard_formatter(x);
    return static_cast<size_t>(layout(digits, p) - out);
}

void float_text(ByteBuffer& out, double x) {
    out.commit(float_text(x, out.grow_for(kNumberTextMax)));
}

std::string float_text(double x) {
    char text[kNumberTextMax];
    return std::string(text, float_text(x, text));
}

size_t numeric_cell_text(double x, char* out) {
    // The conversion truncates in one instruction; std::trunc may be a library call.
    if (x != 0.0 && std::fabs(x) < kTwoPow53 && static_cast<double>(static_cast<int64_t>(x)) == x)
        return int_text(static_cast<int64_t>(x), out);
    return float_text(x, out);
}

void numeric_cell_text(ByteBuffer& out, double x) {
    out.commit(numeric_cell_text(x, out.grow_for(kNumberTextMax)));
}

std::string numeric_cell_text(double x) {
    char text[kNumberTextMax];
    return std::string(text, numeric_cell_text(x, text));
}

size_t uint_text(uint64_t v, char* out) {
    return static_cast<size_t>(std::to_chars(out, out + kIntTextMax, v).ptr - out);
}

size_t int_text(int64_t v, char* out) {
    return static_cast<size_t>(std::to_chars(out, out + kIntTextMax, v).ptr - out);
}

void append_uint(ByteBuffer& out, uint64_t v) {
    out.commit(uint_text(v, out.grow_for(kIntTextMax)));
}

void append_int(ByteBuffer& out, int64_t v) {
    out.commit(int_text(v, out.grow_for(kIntTextMax)));
}

}  // namespace corvane
