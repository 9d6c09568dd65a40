#include <charconv>
#include <cmath>
#include <cstring>

#include "xml/text.h"

namespace corvane {

namespace {

// Doubles below this magnitude hold every integer exactly.
constexpr double kTwoPow53 = 9007199254740992.0;

char* put(char* p, const char* s, size_t n) {
    std::memcpy(p, s, n);
    return p + n;
}

char* put_zeros(char* p, int64_t n) {
    if (n <= 0) return p;
    std::memset(p, '0', static_cast<size_t>(n));
    return p + n;
}

// The shortest round-trip digits of a positive finite x (no trailing zeros)
// and the decimal exponent of the first digit.
struct Decimal {
    char digits[20];
    int n = 0;
    int exponent = 0;
};

Decimal shortest_decimal(double x) {
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    Decimal d;
    const char* p = sci;
    while (p < r.ptr && *p != 'e') {
        if (*p != '.') d.digits[d.n++] = *p;
        ++p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    d.exponent = exponent;
    return d;
}

}  // namespace

size_t float_text(double x, char* out) {
    if (std::isnan(x)) return static_cast<size_t>(put(out, "NaN", 3) - out);
    char* p = out;
    if (std::signbit(x)) {
        *p++ = '-';
        x = -x;
    }
    if (std::isinf(x)) return static_cast<size_t>(put(p, "inf", 3) - out);
    if (x == 0.0) return static_cast<size_t>(put(p, "0.0", 3) - out);

    Decimal d = shortest_decimal(x);
    const int n = d.n;
    const int e = d.exponent;
    if (e >= -5 && e < 0) {
        p = put(p, "0.", 2);
        p = put_zeros(p, -e - 1);
        p = put(p, d.digits, n);
    } else if (e >= 0 && e < n - 1) {
        p = put(p, d.digits, e + 1);
        *p++ = '.';
        p = put(p, d.digits + e + 1, n - e - 1);
    } else if (e >= n - 1 && e <= 15) {
        p = put(p, d.digits, n);
        p = put_zeros(p, e - n + 1);
        p = put(p, ".0", 2);
    } else {
        *p++ = d.digits[0];
        if (n > 1) {
            *p++ = '.';
            p = put(p, d.digits + 1, n - 1);
        }
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        p = std::to_chars(p, p + 4, e < 0 ? -e : e).ptr;
    }
    return static_cast<size_t>(p - out);
}

void float_text(ByteBuffer& out, double x) {
    out.commit(float_text(x, out.grow_for(kNumberTextMax)));
}

std::string float_text(double x) {
    char text[kNumberTextMax];
    return std::string(text, float_text(x, text));
}

size_t numeric_cell_text(double x, char* out) {
    if (x != 0.0 && std::fabs(x) < kTwoPow53 && std::trunc(x) == x)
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
