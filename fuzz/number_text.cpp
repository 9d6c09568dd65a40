// The number formatters against the plain references of the native tests:
// float_text must read back exactly and carry the shortest digits (those of
// the standard library's shortest form) in the fixed layout;
// numeric_cell_text writes whole values as integers; integer text and the
// exact text of decimals likewise.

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
#include "reference_numbers.h"
#include "xml/text.h"

namespace {

// Prints both texts by length, as neither has to end in a NUL, then aborts so that the fuzzer
// keeps the input.
[[noreturn]] void mismatch(const char* what, std::string_view got, std::string_view want) {
    std::fprintf(stderr, "%s\n  got:  %.*s\n  want: %.*s\n", what, static_cast<int>(got.size()), got.data(),
                 static_cast<int>(want.size()), want.data());
    std::abort();
}

void check_float(double x) {
    // Heap blocks of exactly the promised size, so that a write past it is seen.
    auto block = std::make_unique<char[]>(corvane::kNumberTextMax);
    // The formatter returns the length it wrote, and `got` is a view into the block, not a copy.
    const std::string_view got(block.get(), corvane::float_text(x, block.get()));
    const std::string want = native_test::reference_float_text(x);
    if (got != want) mismatch("float_text", got, want);
    // NaN is left out because its text cannot carry the payload bits. For the rest the parse must
    // use up the whole text, and the bits are compared because == would let -0.0 pass for 0.0.
    if (!std::isnan(x)) {
        double back = 0;
        const auto r = std::from_chars(got.data(), got.data() + got.size(), back);
        if (r.ec != std::errc{} || r.ptr != got.data() + got.size() || std::memcmp(&back, &x, sizeof x) != 0)
            mismatch("float_text does not read back", got, want);
    }
    if (corvane::float_text(x) != got) mismatch("float_text as a string", corvane::float_text(x), got);
    corvane::ByteBuffer buffer;
    // Text already in the buffer shows that the formatter appends; substr(3) drops it again before
    // the comparison.
    buffer.lit("<v>");
    corvane::float_text(buffer, x);
    if (buffer.view().substr(3) != got) mismatch("float_text into a buffer", buffer.view(), got);

    // This overwrites the block that `got` looks into, so from here on only `want`, which owns its
    // text, may be used.
    const std::string_view cell(block.get(), corvane::numeric_cell_text(x, block.get()));
    std::string cell_want = want;
    // 9007199254740992 is 2^53. Whole values below it in magnitude are expected as plain integers,
    // 3.0 as "3"; zero of either sign, NaN, infinities and anything larger keep the float text.
    if (x != 0 && std::fabs(x) < 9007199254740992.0 && std::trunc(x) == x) {
        char text[32];
        cell_want.assign(text, std::to_chars(text, text + sizeof text, static_cast<int64_t>(x)).ptr);
    }
    if (cell != cell_want) mismatch("numeric_cell_text", cell, cell_want);
    corvane::ByteBuffer cell_buffer;
    corvane::numeric_cell_text(cell_buffer, x);
    if (cell_buffer.view() != cell_want) mismatch("numeric_cell_text into a buffer", cell_buffer.view(), cell_want);
}

// Signed and unsigned types go through different functions, chosen at compile time, but share one
// expected text from std::to_chars.
template <class Int>
void check_integer(Int v) {
    char want_text[32];
    const std::string_view want(want_text, static_cast<size_t>(std::to_chars(want_text, want_text + 32, v).ptr - want_text));
    // Allocated at exactly the promised maximum, like the block in check_float, to catch a write
    // past it.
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

void check_decimal(FuzzedDataProvider& in) {
    const size_t bytes = in.PickValueInArray<size_t>({4, 8, 16, 32});
    std::vector<uint8_t> value = in.ConsumeBytes<uint8_t>(bytes);
    // ConsumeBytes gives fewer bytes once the input runs out; the padding keeps the value at its
    // full width.
    value.resize(bytes);
    const int32_t precision = in.ConsumeIntegralInRange<int32_t>(1, 76);
    const int32_t scale = in.ConsumeIntegralInRange<int32_t>(-400, 400);
    // Precision serves only this check: it decides whether the scale is one the formatter promises
    // to handle, and other pairs are skipped.
    if (!corvane::decimal_scale_fits(precision, scale)) return;
    auto block = std::make_unique<char[]>(corvane::kDecimalTextMax);
    const std::string_view got(block.get(), corvane::decimal_text(value.data(), bytes, scale, block.get()));
    const std::string want =
        native_test::reference_decimal(native_test::reference_digits(value.data(), bytes), scale);
    if (got != want) mismatch("decimal_text", got, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Choosing a case takes at least one byte, so the loop ends, and one input can run many
    // checks.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            // ConsumeFloatingPoint gives finite values only; the next case covers the other bit
            // patterns.
            case 0: check_float(in.ConsumeFloatingPoint<double>()); break;
            case 1: {  // every bit pattern, subnormals and NaNs included
                const uint64_t bits = in.ConsumeIntegral<uint64_t>();
                double x;
                // Copies the bits as they are, where a cast would convert the number.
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
