#pragma once
// The shortest decimal that reads back as a given double, found with integer
// arithmetic alone for the magnitudes spreadsheets mostly hold.

#include <cstdint>

namespace corvane {

// x = significand * 10^exponent. The significand has 16 or 17 digits (it
// is at least 2^52), the text writer counts on that; it may end in zeros,
// which are not significant (2.5 may come as 25000... with a lower exponent).
struct ShortestDecimal {
    uint64_t significand = 0;
    int exponent = 0;
};

// For a positive normal x between about 1e-22 and 6e35: the decimal with the
// fewest significant digits that reads back as x, the one nearest to x when
// several have that many (an even last digit on a tie), and true. False for
// every other x, which the caller formats some slower way.
bool shortest_decimal(double x, ShortestDecimal& out);

}  // namespace corvane
