#include <charconv>
#include <cmath>
#include <cstring>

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

// The shortest digits of a positive finite x with the decimal exponent of
// the first one: x = d1.d2...dn * 10^exponent.
struct Decimal {
    char digits[kIntTextMax];
    int n = 0;
    int exponent = 0;
};

// Numbers are copied byte by byte below: the texts are short, and reading a
// wide block right after writing its bytes one by one stalls the processor.
char* put_digits(char* p, const char* digits, int n) {
    for (int i = 0; i < n; ++i) *p++ = digits[i];
    return p;
}

char* put_zeros(char* p, int n) {
    for (int i = 0; i < n; ++i) *p++ = '0';
    return p;
}

Decimal shortest_decimal(double x) {
    // The standard formatter's scientific form: d[.ddd]e+XX, with two or three exponent digits.
    char sci[40];
    const char* end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
    const char* e = end[-4] == 'e' ? end - 4 : end - 5;
    int exponent = 0;
    for (const char* q = e + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
    Decimal d;
    d.exponent = e[1] == '-' ? -exponent : exponent;
    d.digits[0] = sci[0];
    d.n = 1;
    for (const char* q = sci + 2; q < e; ++q) d.digits[d.n++] = *q;
    return d;
}

// Powers of ten up to 10^6, all exact doubles.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
constexpr int kMaxShortDecimals = 6;
constexpr double kTwoPow50 = 1125899906842624.0;
constexpr double kTwoPow52 = 4503599627370496.0;
constexpr double kTwoPowMinus50 = 1.0 / kTwoPow50;

// Whether some decimal with k digits after the point reads back as x, for a
// positive x with x * 10^k below 2^50; the decimal times 10^k in `scaled`.
// Below 2^50 the doubles near x * 10^k are less than a quarter apart, so the
// candidate, if any, is the nearest integer to the rounded product, and
// dividing it by the exact 10^k rounds exactly as a reader does.
bool has_decimal_form(double x, int k, double& scaled) {
    const double y = x * kPowersOfTen[k];
    // Adding and taking away 2^52 rounds y to an integer in the default
    // rounding mode; std::nearbyint may be a library call without SSE4.1.
    const double r = (y + kTwoPow52) - kTwoPow52;
    if (std::fabs(y - r) > y * kTwoPowMinus50) return false;
    if (r / kPowersOfTen[k] != x) return false;
    scaled = r;
    return true;
}

// Money, percentages and measurements mostly have a few decimals. For them
// the shortest digits come from a few multiplications instead of the
// general search: true with `d` filled in, or false when x (positive, at
// least 1e-5) needs more than six decimals.
bool short_decimal(double x, Decimal& d) {
    // With k decimals a candidate also exists at every larger k, so one test
    // at the most decimals tells whether the search can succeed at all.
    double scaled = 0.0;
    if (x * kPowersOfTen[kMaxShortDecimals] >= kTwoPow50 ||
        !has_decimal_form(x, kMaxShortDecimals, scaled))
        return false;
    int k = 0;
    while (k < kMaxShortDecimals && !has_decimal_form(x, k, scaled)) ++k;
    // The fewest decimals leave no trailing zero after the point; a whole
    // number keeps its zeros, which the layout below writes the same way.
    d.n = static_cast<int>(
        std::to_chars(d.digits, d.digits + sizeof d.digits, static_cast<uint64_t>(scaled)).ptr - d.digits);
    d.exponent = d.n - 1 - k;
    return true;
}

// Writes d in the fixed layout and returns the end.
char* layout(const Decimal& d, char* p) {
    const int n = d.n;
    const int e = d.exponent;
    if (e >= -5 && e < 0) {  // 0.00123
        *p++ = '0';
        *p++ = '.';
        p = put_zeros(p, -e - 1);
        return put_digits(p, d.digits, n);
    }
    if (e >= 0 && e < n - 1) {  // 123.45
        p = put_digits(p, d.digits, e + 1);
        *p++ = '.';
        return put_digits(p, d.digits + e + 1, n - e - 1);
    }
    if (e >= n - 1 && e <= 15) {  // 45292.0, 1000000000000000.0
        p = put_digits(p, d.digits, n);
        p = put_zeros(p, e - n + 1);
        *p++ = '.';
        *p++ = '0';
        return p;
    }
    *p++ = d.digits[0];  // 1e+16, 1.5e-7
    if (n > 1) {
        *p++ = '.';
        p = put_digits(p, d.digits + 1, n - 1);
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    return std::to_chars(p, p + 4, e < 0 ? -e : e).ptr;
}

// Positional notation runs from 1e-5 up to 1e16, where short decimals are.
constexpr double kPositionalMin = 1e-5;
constexpr double kPositionalEnd = 1e16;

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
    Decimal d;
    if (!(x >= kPositionalMin && x < kPositionalEnd && short_decimal(x, d))) d = shortest_decimal(x);
    return static_cast<size_t>(layout(d, p) - out);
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
