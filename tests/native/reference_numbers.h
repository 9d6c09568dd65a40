#pragma once
// Slow, plain references for number text: independent of the writers'
// digit tricks and layout code.

#include <cstddef>
#include <cstdint>
#include <string>

namespace native_test {

// float_text's layout rules applied to the standard formatter's shortest
// scientific digits.
std::string reference_float_text(double x);

// The digits of a little-endian two's-complement integer of `bytes` bytes,
// with a leading '-' when it is negative.
std::string reference_digits(const uint8_t* value, size_t bytes);

// The digits with the point placed by `scale`, as a decimal is read.
std::string reference_decimal(const std::string& integer, int32_t scale);

}  // namespace native_test
