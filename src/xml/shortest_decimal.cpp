// Shortest decimals by scaling the rounding interval once.
//
// A double x = c * 2^q reads back from every decimal inside the interval
// halfway to its neighbours (edges included when c is even). Multiplying
// the interval by 10^-k, with k = floor(log10(2^q)), makes it more than one
// and less than ten units wide at a scale where x has 16 or 17 digits. So
// the shortest decimal is either the one multiple of ten inside it, if there
// is one, or one of the two integers around x, and no search over digit
// counts is needed. The scaling uses a 126-bit upper approximation g of
// 10^-k (times a power of two); products with it are rounded to odd, which
// keeps every comparison below as exact as with the true interval edges.

#include "xml/shortest_decimal.h"

#include <bit>
#include <initializer_list>

namespace corvane {

namespace {

using Uint128 = unsigned __int128;

// Logarithms as fixed-point products, exact over the range used (checked
// below). floor(e * log10(2)):
constexpr int floor_log10_pow2(int e) {
    return static_cast<int>((int64_t{e} * 661'971'961'083) >> 41);
}
// floor(log10(3/4 * 2^e)): the lower half-interval of a power of two is half as wide.
constexpr int floor_log10_three_quarters_pow2(int e) {
    return static_cast<int>((int64_t{e} * 661'971'961'083 - 274'743'187'321) >> 41);
}
// floor(e * log2(10)).
constexpr int floor_log2_pow10(int e) {
    return static_cast<int>((int64_t{e} * 913'124'641'741) >> 38);
}

constexpr int kSignificandBits = 52;
constexpr uint64_t kHiddenBit = uint64_t{1} << kSignificandBits;
constexpr uint64_t kFractionMask = kHiddenBit - 1;
constexpr int kExponentBias = 1023 + kSignificandBits;  // x = c * 2^(biased - 1075)

// Binary exponents q of x = c * 2^q with c in [2^52, 2^53) that the table
// serves: x from 2^-73 (about 1e-22) to below 2^119 (about 6.6e35). Outside,
// 10^-k would not fit the 128-bit arithmetic the table is built with.
constexpr int kMinQ = -125;
constexpr int kMaxQ = 66;
constexpr int kMinK = floor_log10_three_quarters_pow2(kMinQ);
constexpr int kMaxK = floor_log10_pow2(kMaxQ);

constexpr Uint128 power_of_ten(int n) {
    Uint128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// floor(2^m / d) by long division; the quotient fits 128 bits here.
constexpr Uint128 two_power_divided(int m, Uint128 d) {
    Uint128 quotient = 0;
    Uint128 rest = 0;
    for (int i = m; i >= 0; --i) {
        rest = (rest << 1) | (i == m ? 1 : 0);
        quotient <<= 1;
        if (rest >= d) {
            rest -= d;
            quotient |= 1;
        }
    }
    return quotient;
}

// g = floor(10^-k * 2^(125 - floor_log2_pow10(-k))) + 1, in [2^125, 2^126),
// kept as two 63-bit halves for the rounding below.
struct Scale {
    uint64_t high;  // g >> 63
    uint64_t low;   // g mod 2^63
};

constexpr Uint128 scale_value(int k) {
    const int shift = 125 - floor_log2_pow10(-k);
    if (k <= 0) {
        const Uint128 n = power_of_ten(-k);
        return (shift >= 0 ? n << shift : n >> -shift) + 1;
    }
    return two_power_divided(shift, power_of_ten(k)) + 1;
}

constexpr uint64_t kLow63 = (uint64_t{1} << 63) - 1;

constexpr auto kScales = [] {
    struct Table {
        Scale s[kMaxK - kMinK + 1];
    } t{};
    for (int k = kMinK; k <= kMaxK; ++k) {
        const Uint128 g = scale_value(k);
        t.s[k - kMinK] = {static_cast<uint64_t>(g >> 63), static_cast<uint64_t>(g) & kLow63};
    }
    return t;
}();

// c1 * 10^k <= c2 * 2^q, compared as integers after
// moving the negative powers across; fits 128 bits over the range used.
constexpr bool at_most(Uint128 c1, int k, Uint128 c2, int q) {
    const int a = k < 0 ? -k : 0;
    const int b = q < 0 ? -q : 0;
    const Uint128 left = c1 * power_of_ten(k + a) * (Uint128{1} << b);
    const Uint128 right = c2 * (Uint128{1} << (q + b)) * power_of_ten(a);
    return left <= right;
}

// The approximations of the logarithms and the table, checked where they are used.
constexpr bool checked() {
    static_assert(kMinK >= -38 && kMaxK <= 19, "powers of ten beyond 128 bits");
    for (int k = kMinK; k <= kMaxK; ++k)
        if (scale_value(k) >> 125 != 1) return false;
    for (int q = kMinQ; q <= kMaxQ; ++q) {
        // 10^k <= 2^q < 10^(k+1) and 10^k34 <= 3/4 * 2^q < 10^(k34+1).
        const int k = floor_log10_pow2(q);
        const int k34 = floor_log10_three_quarters_pow2(q);
        if (!at_most(1, k, 1, q) || at_most(1, k + 1, 1, q)) return false;
        if (!at_most(4, k34, 3, q) || at_most(4, k34 + 1, 3, q)) return false;
        // The shifted interval edges stay below 2^60.
        for (int kk : {k, k34})
            if (const int h = q + floor_log2_pow10(-kk) + 2; h < 0 || h > 5) return false;
    }
    return true;
}
static_assert(checked());

uint64_t multiply_high(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>((Uint128{a} * b) >> 64);
}

// g * cp / 2^127 rounded to odd: an inexact quotient gets its lowest bit set,
// so that it never compares equal to an integer multiple of 4 it is not.
uint64_t scaled_round_odd(const Scale& g, uint64_t cp) {
    const uint64_t x1 = multiply_high(g.low, cp);
    const Uint128 y = Uint128{g.high} * cp;
    const uint64_t y0 = static_cast<uint64_t>(y);
    const uint64_t y1 = static_cast<uint64_t>(y >> 64);
    const uint64_t z = (y0 >> 1) + x1;
    const uint64_t v = y1 + (z >> 63);
    return v | (((z & kLow63) + kLow63) >> 63);
}

// a if `condition`, else b, computed with masks: the compiler turns a plain
// choice into a branch, which mispredicts on data without a pattern.
uint64_t select(bool condition, uint64_t a, uint64_t b) {
    return b ^ ((a ^ b) & (uint64_t{0} - condition));
}

}  // namespace

bool shortest_decimal(double x, ShortestDecimal& out) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int q = static_cast<int>(bits >> kSignificandBits) - kExponentBias;
    // Also sends subnormals, infinities, NaN and negative x elsewhere.
    if (q < kMinQ || q > kMaxQ) return false;
    const uint64_t c = (bits & kFractionMask) | kHiddenBit;

    // The interval edges times 4: (c -/+ 1/2) * 2^q, except that above a power
    // of two the next double down is half as far.
    const bool regular = c != kHiddenBit;
    const uint64_t cb = c << 2;
    const uint64_t cb_low = regular ? cb - 2 : cb - 1;
    const uint64_t cb_high = cb + 2;
    const int k = regular ? floor_log10_pow2(q) : floor_log10_three_quarters_pow2(q);
    const int h = q + floor_log2_pow10(-k) + 2;
    const Scale& g = kScales.s[k - kMinK];
    const uint64_t vb = scaled_round_odd(g, cb << h);
    const uint64_t vb_low = scaled_round_odd(g, cb_low << h);
    const uint64_t vb_high = scaled_round_odd(g, cb_high << h);
    // An odd c does not own its interval's edges.
    const uint64_t edge = c & 1;

    // s = floor(x * 10^-k) is at least 2^52 here, so the multiples of ten
    // next to it are candidates with fewer digits. The shortest decimal is
    // the one of them inside the interval, if only one is; else the integer
    // below or above x that is inside, if only one is; else the one nearer
    // x (an even one on a tie). Which case holds is as good as random for
    // measured data, so all are computed and one is selected without branches.
    const uint64_t s = vb >> 2;
    const uint64_t s10 = 10 * multiply_high(s, 0x1999'9999'9999'99A0);  // 10 * floor(s / 10)
    const uint64_t t10 = s10 + 10;
    const bool s10_in = vb_low + edge <= s10 << 2;
    const bool t10_in = (t10 << 2) + edge <= vb_high;
    const uint64_t t = s + 1;
    const bool s_in = vb_low + edge <= s << 2;
    const bool t_in = (t << 2) + edge <= vb_high;
    const int64_t above_middle = static_cast<int64_t>(vb - ((s + t) << 1));
    const bool nearer_s = (above_middle < 0) | ((above_middle == 0) & ((s & 1) == 0));
    const bool take_s = (s_in & !t_in) | ((s_in == t_in) & nearer_s);
    out = {select(s10_in != t10_in, select(s10_in, s10, t10), select(take_s, s, t)), k};
    return true;
}

}  // namespace corvane
