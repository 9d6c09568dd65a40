// Plain references for number text, shared by the native tests and the fuzz
// target: independent statements of what the writers promise.

#include "reference_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace native_test {

// The layout rules applied to the standard formatter's shortest scientific
// digits: an independent statement of float_text.
std::string reference_float_text(double x) {
    if (std::isnan(x)) return "NaN";
    std::string sign = std::signbit(x) ? "-" : "";
    x = std::fabs(x);
    if (std::isinf(x)) return sign + "inf";
    if (x == 0) return sign + "0.0";
    char sci[64];
    const std::string s(sci, std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr);
    const size_t epos = s.find('e');
    std::string digits = s.substr(0, 1) + (epos > 1 ? s.substr(2, epos - 2) : "");
    const int e = std::stoi(s.substr(epos + 1));
    const int n = static_cast<int>(digits.size());
    if (e >= -5 && e < 0) return sign + "0." + std::string(static_cast<size_t>(-e - 1), '0') + digits;
    const size_t whole_digits = static_cast<size_t>(std::max(e + 1, 0));
    if (e >= 0 && e < n - 1) return sign + digits.substr(0, whole_digits) + "." + digits.substr(whole_digits);
    if (e >= n - 1 && e <= 15) return sign + digits + std::string(static_cast<size_t>(e - n + 1), '0') + ".0";
    return sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + (e < 0 ? "-" : "+") +
           std::to_string(std::abs(e));
}

// The digits of a little-endian two's-complement integer by long division
// of its bytes by ten: slow, and independent of the writer's 64-bit groups.
std::string reference_digits(const uint8_t* value, size_t bytes) {
    std::vector<uint8_t> magnitude(value, value + bytes);
    const bool negative = (value[bytes - 1] & 0x80) != 0;
    if (negative) {
        unsigned carry = 1;
        for (auto& b : magnitude) {
            const unsigned v = static_cast<uint8_t>(~b) + carry;
            b = static_cast<uint8_t>(v);
            carry = v >> 8;
        }
    }
    std::string digits;
    auto is_zero = [&] {
        for (uint8_t b : magnitude)
            if (b) return false;
        return true;
    };
    while (!is_zero()) {
        unsigned remainder = 0;
        for (size_t i = magnitude.size(); i-- > 0;) {
            const unsigned v = (remainder << 8) | magnitude[i];
            magnitude[i] = static_cast<uint8_t>(v / 10);
            remainder = v % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    if (digits.empty()) return "0";
    return negative ? "-" + digits : digits;
}

// The digits with the point placed by `scale`, as a decimal is read.
std::string reference_decimal(const std::string& integer, int32_t scale) {
    if (integer == "0") return "0";
    const bool negative = integer[0] == '-';
    std::string digits = negative ? integer.substr(1) : integer;
    std::string text;
    if (scale <= 0) {
        text = digits + std::string(static_cast<size_t>(-scale), '0');
    } else {
        if (digits.size() <= static_cast<size_t>(scale))
            digits = std::string(static_cast<size_t>(scale) - digits.size() + 1, '0') + digits;
        std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(scale));
        std::string fraction = digits.substr(digits.size() - static_cast<size_t>(scale));
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        text = fraction.empty() ? whole : whole + "." + fraction;
    }
    return negative ? "-" + text : text;
}

}  // namespace native_test
