#include <cstdint>
#include <cstring>

#include "xml/text.h"

namespace corvane {

namespace {

// The largest power of ten below 2^64: magnitudes are cut into 19-digit groups.
constexpr uint64_t kTenPow19 = 10000000000000000000ull;
constexpr int kGroupDigits = 19;
constexpr int kMaxLimbs = 4;

// A double reaches from about 4.9e-324 to 1.8e308; a decimal type whose
// values may leave 1e-308 to 1e308 would give texts no reader can hold.
constexpr int32_t kMaxDecimalExponent = 308;

// Magnitude of a little-endian two's-complement integer as 64-bit limbs,
// least significant first; true when it is negative.
bool load_magnitude(const uint8_t* value, size_t bytes, uint64_t (&limbs)[kMaxLimbs], int& count) {
    count = static_cast<int>((bytes + 7) / 8);
    const bool negative = (value[bytes - 1] & 0x80) != 0;
    uint8_t padded[kMaxLimbs * 8];
    std::memset(padded, negative ? 0xFF : 0x00, sizeof padded);
    std::memcpy(padded, value, bytes);
    std::memcpy(limbs, padded, sizeof limbs);
    if (negative) {
        // Two's complement: invert every limb, then add one with carry.
        unsigned carry = 1;
        for (int i = 0; i < count; ++i) {
            limbs[i] = ~limbs[i] + carry;
            carry = carry && limbs[i] == 0;
        }
    }
    while (count > 0 && limbs[count - 1] == 0) --count;
    return negative;
}

// Divides the limbs by 10^19 in place and returns the remainder.
uint64_t divide_by_group(uint64_t (&limbs)[kMaxLimbs], int& count) {
    unsigned __int128 remainder = 0;
    for (int i = count - 1; i >= 0; --i) {
        const unsigned __int128 part = (remainder << 64) | limbs[i];
        limbs[i] = static_cast<uint64_t>(part / kTenPow19);
        remainder = part % kTenPow19;
    }
    while (count > 0 && limbs[count - 1] == 0) --count;
    return static_cast<uint64_t>(remainder);
}

// The decimal digits of a magnitude that is not zero, without leading
// zeros; returns their count.
int magnitude_digits(uint64_t (&limbs)[kMaxLimbs], int count, char* out) {
    // Groups come out least significant first; the buffer is filled from its end.
    char scratch[kMaxLimbs * 20];
    char* end = scratch + sizeof scratch;
    char* p = end;
    while (count > 0) {
        uint64_t group = divide_by_group(limbs, count);
        const bool last = count == 0;
        for (int d = 0; d < kGroupDigits && (!last || group != 0); ++d) {
            *--p = static_cast<char>('0' + group % 10);
            group /= 10;
        }
    }
    const int n = static_cast<int>(end - p);
    std::memcpy(out, p, static_cast<size_t>(n));
    return n;
}

char* put_zeros(char* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) *p++ = '0';
    return p;
}

}  // namespace

bool decimal_scale_fits(int32_t precision, int32_t scale) {
    return scale <= kMaxDecimalExponent &&
           static_cast<int64_t>(precision) - scale <= kMaxDecimalExponent;
}

size_t decimal_text(const uint8_t* value, size_t bytes, int32_t scale, char* out) {
    uint64_t limbs[kMaxLimbs];
    int count = 0;
    const bool negative = load_magnitude(value, bytes, limbs, count);
    if (count == 0) {
        out[0] = '0';
        return 1;
    }
    char digits[kMaxLimbs * 20];
    const int n = magnitude_digits(limbs, count, digits);
    char* p = out;
    if (negative) *p++ = '-';
    if (scale <= 0) {
        std::memcpy(p, digits, static_cast<size_t>(n));
        p = put_zeros(p + n, -static_cast<int64_t>(scale));
        return static_cast<size_t>(p - out);
    }
    // Trailing zeros of the fraction say nothing about the value.
    int kept = n;
    int32_t fraction = scale;
    while (fraction > 0 && digits[kept - 1] == '0') {
        --kept;
        --fraction;
    }
    const int whole = n - scale;  // digits before the point; none when not positive
    if (whole > 0) {
        std::memcpy(p, digits, static_cast<size_t>(whole));
        p += whole;
        if (fraction > 0) {
            *p++ = '.';
            std::memcpy(p, digits + whole, static_cast<size_t>(kept - whole));
            p += kept - whole;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        p = put_zeros(p, -static_cast<int64_t>(whole));
        std::memcpy(p, digits, static_cast<size_t>(kept));
        p += kept;
    }
    return static_cast<size_t>(p - out);
}

}  // namespace corvane
