// The number formatters against plain references: float_text must read back
// exactly and carry the shortest digits (those of the standard library's
// shortest form) in the fixed layout; numeric_cell_text writes whole values
// as integers; integer text and the exact text of decimals likewise.

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "xml/text.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view got, std::string_view want) {
    std::fprintf(stderr, "%s\n  got:  %.*s\n  want: %.*s\n", what, static_cast<int>(got.size()), got.data(),
                 static_cast<int>(want.size()), want.data());
    std::abort();
}

// The layout float_text promises, from the standard library's shortest
// scientific form: plain notation for decimal exponents -5 to 15 (with
// ".0" on whole values), d.ddde+X outside.
std::string reference_float_text(double x) {
    if (std::isnan(x)) return "NaN";
    std::string sign = std::signbit(x) ? "-" : "";
    x = std::fabs(x);
    if (std::isinf(x)) return sign + "inf";
    if (x == 0) return sign + "0.0";
    char sci[64];
    const char* end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
    const std::string_view s(sci, static_cast<size_t>(end - sci));
    const size_t e_at = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e_at))
        if (c != '.') digits += c;
    const int e = std::atoi(std::string(s.substr(e_at + 1)).c_str());
    const int n = static_cast<int>(digits.size());
    if (e >= -5 && e < 0) return sign + "0." + std::string(static_cast<size_t>(-e - 1), '0') + digits;
    if (e >= 0 && e < n - 1) return sign + digits.substr(0, e + 1) + "." + digits.substr(e + 1);
    if (e >= n - 1 && e <= 15) return sign + digits + std::string(static_cast<size_t>(e - n + 1), '0') + ".0";
    return sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + (e < 0 ? "-" : "+") +
           std::to_string(std::abs(e));
}

void check_float(double x) {
    // Heap blocks of exactly the promised size, so that a write past it is seen.
    auto block = std::make_unique<char[]>(corvane::kNumberTextMax);
    const std::string_view got(block.get(), corvane::float_text(x, block.get()));
    const std::string want = reference_float_text(x);
    if (got != want) mismatch("float_text", got, want);
    if (!std::isnan(x)) {
        double back = 0;
        const auto r = std::from_chars(got.data(), got.data() + got.size(), back);
        if (r.ec != std::errc{} || r.ptr != got.data() + got.size() || std::memcmp(&back, &x, sizeof x) != 0)
            mismatch("float_text does not read back", got, want);
    }
    if (corvane::float_text(x) != got) mismatch("float_text as a string", corvane::float_text(x), got);
    corvane::ByteBuffer buffer;
    buffer.lit("<v>");
    corvane::float_text(buffer, x);
    if (buffer.view().substr(3) != got) mismatch("float_text into a buffer", buffer.view(), got);

    const std::string_view cell(block.get(), corvane::numeric_cell_text(x, block.get()));
    std::string cell_want = want;
    if (x != 0 && std::fabs(x) < 9007199254740992.0 && std::trunc(x) == x) {
        char text[32];
        cell_want.assign(text, std::to_chars(text, text + sizeof text, static_cast<int64_t>(x)).ptr);
    }
    if (cell != cell_want) mismatch("numeric_cell_text", cell, cell_want);
    corvane::ByteBuffer cell_buffer;
    corvane::numeric_cell_text(cell_buffer, x);
    if (cell_buffer.view() != cell_want) mismatch("numeric_cell_text into a buffer", cell_buffer.view(), cell_want);
}

template <class Int>
void check_integer(Int v) {
    char want_text[32];
    const std::string_view want(want_text, static_cast<size_t>(std::to_chars(want_text, want_text + 32, v).ptr - want_text));
    auto block = std::make_unique<char[]>(corvane::kIntTextMax);
    corvane::ByteBuffer buffer;
    size_t n;
    if constexpr (std::is_signed_v<Int>) {
        n = corvane::int_text(v, block.get());
        corvane::append_int(buffer, v);
    } else {
        n = corvane::uint_text(v, block.get());
        corvane::append_uint(buffer, v);
    }
    if (std::string_view(block.get(), n) != want) mismatch("integer text", std::string_view(block.get(), n), want);
    if (buffer.view() != want) mismatch("integer text into a buffer", buffer.view(), want);
}

// Exact decimal text of a little-endian two's-complement integer times
// 10^-scale, by schoolbook division of its magnitude.
std::string reference_decimal(std::vector<uint8_t> value, int32_t scale) {
    const bool negative = value.back() & 0x80;
    if (negative) {  // magnitude: invert and add one
        unsigned carry = 1;
        for (auto& b : value) {
            const unsigned sum = static_cast<uint8_t>(~b) + carry;
            b = static_cast<uint8_t>(sum);
            carry = sum >> 8;
        }
    }
    std::string digits;
    for (;;) {
        bool zero = true;
        unsigned remainder = 0;
        for (size_t i = value.size(); i-- > 0;) {
            const unsigned cur = remainder * 256 + value[i];
            value[i] = static_cast<uint8_t>(cur / 10);
            remainder = cur % 10;
            zero = zero && value[i] == 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
        if (zero) break;
    }
    if (digits == "0") return "0";
    std::string text = negative ? "-" : "";
    if (scale <= 0) return text + digits + std::string(static_cast<size_t>(-static_cast<int64_t>(scale)), '0');
    const int64_t n = static_cast<int64_t>(digits.size());
    std::string whole = n > scale ? digits.substr(0, static_cast<size_t>(n - scale)) : "0";
    std::string fraction = n > scale ? digits.substr(static_cast<size_t>(n - scale))
                                     : std::string(static_cast<size_t>(scale - n), '0') + digits;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return text + whole + (fraction.empty() ? "" : "." + fraction);
}

void check_decimal(FuzzedDataProvider& in) {
    const size_t bytes = in.PickValueInArray<size_t>({4, 8, 16, 32});
    std::vector<uint8_t> value = in.ConsumeBytes<uint8_t>(bytes);
    value.resize(bytes);
    const int32_t precision = in.ConsumeIntegralInRange<int32_t>(1, 76);
    const int32_t scale = in.ConsumeIntegralInRange<int32_t>(-400, 400);
    if (!corvane::decimal_scale_fits(precision, scale)) return;
    auto block = std::make_unique<char[]>(corvane::kDecimalTextMax);
    const std::string_view got(block.get(), corvane::decimal_text(value.data(), bytes, scale, block.get()));
    const std::string want = reference_decimal(value, scale);
    if (got != want) mismatch("decimal_text", got, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: check_float(in.ConsumeFloatingPoint<double>()); break;
            case 1: {  // every bit pattern, subnormals and NaNs included
                const uint64_t bits = in.ConsumeIntegral<uint64_t>();
                double x;
                std::memcpy(&x, &bits, sizeof x);
                check_float(x);
                break;
            }
            case 2: check_integer(in.ConsumeIntegral<int64_t>()); break;
            case 3: check_integer(in.ConsumeIntegral<uint64_t>()); break;
            default: check_decimal(in); break;
        }
    }
    return 0;
}
