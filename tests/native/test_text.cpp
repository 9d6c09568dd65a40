/*
 * Checks the conversions from values to text: float, integer and decimal digits, column letters
 * and cell references, day serials, XML escaping and the measured length of cell text. Tables of
 * literal expectations pin the layout at known edges, and for floats, decimals and escaping a
 * sweep over generated inputs is compared with a slower second implementation, found in the
 * helpers at the top or in native_test. The generators start from constant seeds, so running the
 * same build again meets the same inputs. In the sweeps a plain comparison comes first and the
 * check macro runs on a mismatch, which keeps hundreds of thousands of rounds cheap.
 */
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "check.h"
#include "reference_numbers.h"
#include "xml/text.h"

using namespace corvane;

namespace {

// Collects what xml_escape appends to a fresh buffer. The result is copied into a string because
// the buffer, and any view into it, ends with this function.
std::string escaped(std::string_view text) {
    ByteBuffer out;
    xml_escape(out, text);
    return std::string(out.view());
}

// The cell variant differs from escaped for control characters: tab and newline stay as they are,
// and the others take the _xHHHH_ form, so \x01 becomes _x0001_.
std::string cell_escaped(std::string_view text) {
    ByteBuffer out;
    xml_escape_cell_text(out, text);
    return std::string(out.view());
}

// Reference escape, one code point at a time, with the decoding spelled out
// the slow way: a malformed byte becomes U+FFFD on its own.
std::string naive_escape(std::string_view text, bool cell) {
    // Four upper-case digits make seven characters, and the terminator fills the eighth byte of b.
    // Values above 0xFFFF would be cut off, but only control bytes and the code points FFFE and
    // FFFF are passed in.
    auto hex = [](unsigned v) {
        char b[8];
        std::snprintf(b, sizeof b, "_x%04X_", v);
        return std::string(b);
    };
    // The cast matters: isxdigit is undefined for a negative argument, and bytes from 0x80 up are
    // negative where char is signed.
    auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string s;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The lead byte gives the length of the sequence. A byte from 0x80 to 0xBF gets length
            // 0, which marks a continuation byte with no lead before it as malformed.
            size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            // The mask keeps the payload bits of the lead byte. For E2 82 AC that is 2; the loop
            // makes it 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
            uint32_t cp = n == 4 ? c & 7 : n == 3 ? c & 15 : c & 31;
            // The length test has to come before the loop, which reads text[i + k] without a check
            // of its own. A sequence cut short by the end of the text is refused here.
            bool ok = n != 0 && c <= 0xF4 && i + n <= text.size();
            for (size_t k = 1; ok && k < n; ++k) {
                const unsigned char d = static_cast<unsigned char>(text[i + k]);
                ok = (d & 0xC0) == 0x80;
                cp = (cp << 6) | (d & 0x3F);
            }
            // The smallest code point that needs n bytes. C0 AF decodes to 0x2F, below 0x80, so it
            // is an overlong form and refused although both bytes look well formed.
            const uint32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
            ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            if (!ok) {
                // One replacement and one step, whatever length the lead byte promised. The
                // following bytes are judged again by themselves, so the surrogate ED A0 80 gives
                // three replacements, not one.
                s += "\xEF\xBF\xBD";
                ++i;
            } else if (cp == 0xFFFE || cp == 0xFFFF) {
                // These two decode properly but are not XML characters. Unlike a malformed byte
                // they are replaced as one unit: the whole three-byte sequence is skipped.
                s += cell ? hex(cp) : "\xEF\xBF\xBD";
                i += n;
            } else {
                s.append(text.substr(i, n));
                i += n;
            }
            // The branches above have already moved i, so the increment at the end of the loop
            // must be skipped.
            continue;
        }
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            case '\'': s += "&apos;"; break;
            case '\t':
            case '\n':
            case '\r':
                // An XML parser turns a raw carriage return into a newline, so it needs an escape
                // even in cell text, where tab and newline can stand raw.
                if (cell && c == '\r') s += "_x000D_";
                else if (cell) s += static_cast<char>(c);
                else s += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
                break;
            case '_':
                // Seven characters must be left before text[i + 1] to text[i + 6] are read. Just
                // the underscore is rewritten and i moves by one, so the closing underscore of one
                // sequence can open the next: in _x0041_x0042_ both the first and the second
                // underscore are escaped.
                if (cell && i + 7 <= text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                    is_hex(text[i + 2]) && is_hex(text[i + 3]) && is_hex(text[i + 4]) &&
                    is_hex(text[i + 5]) && text[i + 6] == '_')
                    s += "_x005F_";
                else
                    s += '_';
                break;
            default:
                // Tab, newline and carriage return were taken by the cases above, so this is the
                // rest of the control range. 0x7F is not below 0x20 and passes unchanged.
                if (c < 0x20)
                    s += cell ? hex(c) : "\xEF\xBF\xBD";
                else
                    s += static_cast<char>(c);
        }
        ++i;
    }
    return s;
}

// Copying the bytes gives the exact pattern, subnormals and NaNs included, without the aliasing
// trouble of a pointer cast.
double bits_to_double(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Comparing bits instead of values tells -0.0 from 0.0, which == treats as equal.
uint64_t double_bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Fewest significant digits that read back as x, found with printf alone:
// an oracle independent of the code under test.
int shortest_digit_count(double x) {
    char text[64];
    // The precision of %e counts the digits after the point, so precision 0 is one significant
    // digit and precision 16 is seventeen, enough for any finite double. The first text that reads
    // back is therefore the shortest: 0.1 stops at once with 1e-01 and counts 1.
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, x);
        if (std::strtod(text, nullptr) == x) return precision + 1;
    }
    // A NaN ends up here, because it compares unequal to itself at every precision.
    return 17;
}

int significant_digits(const std::string& text) {
    // The exponent is cut off first so that its digits are not counted. Sign and point drop out in
    // the loop, then zeros at both ends: 0.00123 counts 3 and 1000000000000000.0 counts 1.
    std::string mantissa = text.substr(0, text.find('e'));
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9') digits += c;
    size_t first = digits.find_first_not_of('0');
    size_t last = digits.find_last_not_of('0');
    // A text of zeros alone has no first digit and counts 0.
    return first == std::string::npos ? 0 : static_cast<int>(last - first + 1);
}

}  // namespace

TEST_CASE("float_text lays out shortest digits") {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        // -5 <= e < 0
        {0.00123, "0.00123"},
        {0.00001, "0.00001"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {0.30000000000000004, "0.30000000000000004"},
        // 0 <= e < n - 1
        {123.45, "123.45"},
        {8.43, "8.43"},
        {2.5, "2.5"},
        {21.428571428571427, "21.428571428571427"},
        {1.0000000000000002, "1.0000000000000002"},
        {25568.999988425927, "25568.999988425927"},
        // n - 1 <= e <= 15
        {1.0, "1.0"},
        {15.0, "15.0"},
        {45292.0, "45292.0"},
        {-3.0, "-3.0"},
        {1e15, "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        // e > 15 or e < -5
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {2.5e300, "2.5e+300"},
        {1e20, "1e+20"},
        {0.000001, "1e-6"},
        {0.0000012345, "1.2345e-6"},
        {18014398509481984.0, "1.8014398509481984e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-DBL_MAX, "-1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {4.9406564584124654e-324, "5e-324"},
        {2.2250738585072009e-308, "2.225073858507201e-308"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {static_cast<double>(FLT_MAX), "3.4028234663852886e+38"},
    };
    for (const auto& c : cases) CHECK_EQ(float_text(c.x), std::string(c.text));

    // The overload with a buffer must append: the two characters already there have to survive in
    // front of the number.
    ByteBuffer out;
    out.lit("x=");
    float_text(out, 45292.0);
    CHECK_EQ(std::string(out.view()), std::string("x=45292.0"));
}

// The integer form drops the .0 for whole values up to 9007199254740991 in magnitude. From 2^53 on
// the float layout returns, and zero of either sign keeps it as well, so 0.0 and -0.0 stay
// distinct.
TEST_CASE("numeric_cell_text writes whole values below 2^53 as integers") {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {5.0, "5"},
        {-3.0, "-3"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1e15, "1000000000000000"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {9007199254740992.0, "9007199254740992.0"},
        {-9007199254740992.0, "-9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        {1e16, "1e+16"},
        {1e20, "1e+20"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {4.9406564584124654e-324, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) CHECK_EQ(numeric_cell_text(c.x), std::string(c.text));
}

TEST_CASE("float_text reads back exactly with the fewest digits") {
    std::mt19937_64 rng(20240101);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns cover every exponent; every fourth draw is a
        // short decimal, where a wrong tie or a stray digit would show.
        double x = (i % 4 == 3) ? static_cast<double>(rng() % 100000) / 1000.0
                                : bits_to_double(rng());
        // An exponent field of all ones, about one random pattern in 2048, is a NaN or an infinity
        // and has no digits to compare.
        if (!std::isfinite(x)) continue;
        const std::string text = float_text(x);
        double back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        // The parse must use up the whole text, and the bits must agree, so a lost sign on -0.0
        // would be caught too.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() ||
            double_bits(back) != double_bits(x)) {
            // The expected string cannot match a number, so the check fails and prints the
            // offending text. Leaving the loop keeps a systematic error from being reported
            // thousands of times.
            CHECK_EQ(text, std::string("a text that reads back"));
            break;
        }
        // Zero is left out because the two counts differ for it by design: significant_digits
        // gives 0 and shortest_digit_count gives 1.
        if (x != 0 && significant_digits(text) != shortest_digit_count(x)) {
            CHECK_EQ(text, std::string("the shortest digits"));
            break;
        }
        const std::string cell = numeric_cell_text(x);
        auto rc = std::from_chars(cell.data(), cell.data() + cell.size(), back);
        if (rc.ec != std::errc() || double_bits(back) != double_bits(x)) {
            CHECK_EQ(cell, std::string("a cell text that reads back"));
            break;
        }
        ++checked;
    }
    // Guards against a sweep that ended early or skipped too much. About 73 of the 150000 random
    // patterns are expected to be non-finite, so the count normally lies close to 200000.
    CHECK(checked > 190000);
}

TEST_CASE("float_text gives the standard formatter's shortest digits in the fixed layout") {
    // Some entries are rounded by the compiler: 9007199254740993.0 has no double of its own and
    // becomes 9007199254740992. Others sit at a layout limit, such as 1e15, 1e16 and 1e-5.
    const double fixed_cases[] = {0.1,     0.3,          2.5,           1234.56,      -20097.82,
                                  1e-5,    9.99999e-6,   0.000123,      123456.000001, 1e16,
                                  1e16 - 2, 9007199254740993.0, 1099511627776.5, 0.1 + 0.2,  45292.5,
                                  5e-324,  1.7976931348623157e308, 100.0,  1e15,          123456789.125};
    for (double x : fixed_cases) {
        CHECK_EQ(float_text(x), native_test::reference_float_text(x));
        CHECK_EQ(float_text(-x), native_test::reference_float_text(-x));
    }
    std::vector<double> values;
    // Every power of two, whose lower neighbour is half as far, and the
    // doubles next to it.
    for (uint64_t exponent = 1; exponent < 2047; ++exponent)
        for (uint64_t delta = 0; delta < 3; ++delta) {
            // With a fraction of zero the pattern is a power of two; delta adds the next two
            // doubles above it.
            values.push_back(bits_to_double((exponent << 52) + delta));
            // The three doubles just below the power, where the spacing is half as wide. For
            // exponent 1 they are the largest subnormals.
            values.push_back(bits_to_double((exponent << 52) - delta - 1));
        }
    // Random doubles from 2^-90 to 2^130, across the edges of the range the
    // integer method serves, of either sign.
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 300000; ++i) {
        // The biased exponent runs from 933 to 1152, that is 2^-90 to 2^129, so the values stay
        // below 2^130.
        const uint64_t exponent = 1023 - 90 + rng() % 220;
        values.push_back(bits_to_double((rng() & (uint64_t{1} << 63)) | (exponent << 52) |
                                        (rng() & ((uint64_t{1} << 52) - 1))));
    }
    // Short decimals, whose digits come from a multiple of ten, and
    // date-time serials.
    for (int64_t v = 1; v < 100000; v += 7) {
        // v runs 1, 8, 15 and so on, giving 0.01, 0.08, 0.15 here; the next line scales the same
        // integers down by a factor that is itself rounded.
        values.push_back(static_cast<double>(v) / 100.0);
        values.push_back(static_cast<double>(v) * 1e-9);
        // Day 45292 plus a whole number of seconds, the kind of value a timestamp cell holds.
        values.push_back(45292.0 + static_cast<double>(v % 86400) / 86400.0);
    }
    for (int i = 0; i < 200000; ++i) {
        // Decimals with up to eight places, the doubles next to them, and
        // wide random magnitudes.
        const double whole_part = static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000);
        const double decimals = std::pow(10.0, static_cast<int>(rng() % 9));
        values.push_back(whole_part / decimals);
        // One step up from a short decimal is a different double, so the short digits no longer
        // read back as it and more are needed.
        values.push_back(std::nextafter(whole_part / decimals, 1e300));
        // 53 random bits fit a double exactly, and ldexp scales them by a power of two without
        // rounding.
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)));
    }
    int mismatches = 0;
    for (double x : values) {
        const std::string text = float_text(x);
        // The counter moves on a mismatch alone, since && stops before it otherwise. The first
        // five are printed, and the rest still count towards the total checked at the end.
        if (text != native_test::reference_float_text(x) && mismatches++ < 5) CHECK_EQ(text, native_test::reference_float_text(x));
    }
    CHECK_EQ(mismatches, 0);
}

// Zero must give one digit, which a loop that divides until nothing is left would miss, and
// UINT64_MAX has twenty, the most a 64-bit value can need.
TEST_CASE("integer text") {
    ByteBuffer out;
    append_uint(out, 0);
    out.push_back(' ');
    append_uint(out, UINT64_MAX);
    out.push_back(' ');
    // The magnitude of INT64_MIN does not fit int64_t, so a plain negation before writing the
    // digits would overflow.
    append_int(out, INT64_MIN);
    out.push_back(' ');
    append_int(out, -12);
    CHECK_EQ(std::string(out.view()),
             std::string("0 18446744073709551615 -9223372036854775808 -12"));
}

TEST_CASE("column_letters and cell_ref") {
    struct Case {
        uint64_t col;
        const char* letters;
    };
    // Letters count without a zero digit, so the lengths change at running sums of powers of 26:
    // 26 columns have one letter, 26 + 676 = 702 up to two, 18278 up to three and 475254 up to
    // four. The last index is therefore 475253, ZZZZ.
    const Case cases[] = {
        {0, "A"},       {1, "B"},         {25, "Z"},        {26, "AA"},
        {27, "AB"},     {51, "AZ"},       {52, "BA"},       {701, "ZZ"},
        {702, "AAA"},   {16383, "XFD"},   {18277, "ZZZ"},   {18278, "AAAA"},
        {475253, "ZZZZ"},
    };
    for (const auto& c : cases) CHECK_EQ(column_letters(c.col), std::string(c.letters));
    // Past four letters there is nothing to write, and nothing is.
    char guard[8] = "#######";
    CHECK_EQ(column_letters(kMaxColumnIndex + 1, guard), size_t{0});
    CHECK_EQ(std::string(guard), std::string("#######"));
    CHECK_EQ(column_letters(UINT64_MAX), std::string());

    // Rows count from 1 and columns from 0, so row 3 and column 1 make B3.
    CHECK_EQ(cell_ref(3, 1), std::string("B3"));
    CHECK_EQ(cell_ref(1048576, 16383), std::string("XFD1048576"));
    ByteBuffer out;
    // The longest reference possible: four letters and twenty digits, 24 characters.
    append_cell_ref(out, 18446744073709551615ull, 475253);
    CHECK_EQ(std::string(out.view()), std::string("ZZZZ18446744073709551615"));
}

TEST_CASE("date_serial and the supported years") {
    CHECK_EQ(days_from_civil(1970, 1, 1), int64_t{0});
    // A serial is the day count since 1970 plus 25569, apart from the shifted stretch of early
    // 1900 tested below.
    CHECK_EQ(date_serial(1970, 1, 1), int64_t{25569});
    CHECK_EQ(date_serial(1900, 3, 1), int64_t{61});
    CHECK_EQ(date_serial(1899, 12, 30), int64_t{0});
    CHECK_EQ(date_serial(2024, 1, 1), int64_t{45292});
    // Readers count a 1900-02-29 as serial 60: the two months before it are one lower.
    CHECK_EQ(date_serial(1900, 1, 1), int64_t{1});
    CHECK_EQ(date_serial(1900, 2, 28), int64_t{59});
    CHECK_EQ(date_serial(1899, 12, 31), int64_t{1});  // no serial of its own; the plain count stays
    CHECK_EQ(date_serial(1899, 1, 1), int64_t{-363});
    // Plain counts from -31 to 168, which takes in both edges of the shifted stretch from 2 to 60.
    for (int64_t days = -25600; days < -25400; ++days) {
        const int64_t plain = days + kEpochSerial;
        // Plain 60, the 28th of February, becomes 59, while 61 stays, so no day gets serial 60. At
        // the other end plain 1 and plain 2 both give 1.
        CHECK_EQ(day_serial(days), plain >= 2 && plain <= 60 ? plain - 1 : plain);
    }
    CHECK_EQ(days_from_civil(2000, 3, 1), int64_t{11017});
    CHECK_EQ(days_from_civil(1969, 12, 31), int64_t{-1});
    CHECK_EQ(days_from_civil(0, 3, 1) - days_from_civil(0, 2, 28), int64_t{2});  // year 0 is leap
    // The civil calendar has no leap day in 1900, so the day count moves by one here, although the
    // serials of the same two days jump from 59 to 61.
    CHECK_EQ(days_from_civil(1900, 3, 1) - days_from_civil(1900, 2, 28), int64_t{1});

    // Both ends counted year by year, independently of the era arithmetic.
    auto leap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    int64_t to_end = 0;  // days from 1970-01-01 to 262143-01-01
    for (int64_t y = 1970; y < 262143; ++y) to_end += leap(y) ? 366 : 365;
    int64_t to_start = 0;  // days from -262143-01-01 to 1970-01-01
    // The leap rule works for negative years too, because the remainder of an exact multiple is
    // zero whatever the sign.
    for (int64_t y = -262143; y < 1970; ++y) to_start += leap(y) ? 366 : 365;
    // to_end reaches the first day of year 262143, so the last supported day is the one before it.
    CHECK_EQ(max_epoch_days(), to_end - 1);
    CHECK_EQ(min_epoch_days(), -to_start);
    CHECK_EQ(days_from_civil(262142, 12, 31), to_end - 1);
    CHECK_EQ(days_from_civil(-262143, 1, 1), -to_start);

    CHECK(epoch_days_in_range(0));
    CHECK(epoch_days_in_range(max_epoch_days()));
    CHECK(!epoch_days_in_range(max_epoch_days() + 1));
    CHECK(epoch_days_in_range(min_epoch_days()));
    CHECK(!epoch_days_in_range(min_epoch_days() - 1));
    // The extremes catch a range test that shifts the day count before comparing, since the sum
    // would overflow.
    CHECK(!epoch_days_in_range(INT64_MIN));
    CHECK(!epoch_days_in_range(INT64_MAX));
}

TEST_CASE("xml_escape") {
    struct Case {
        // std::string instead of a C string, because some inputs hold a NUL byte and are built
        // with an explicit length.
        std::string in;
        std::string out;       // xml_escape
        std::string cell_out;  // xml_escape_cell_text
    };
    // Literals such as "a\x80" "b" are split in two because a hex escape swallows all hex digits
    // that follow it, and b is one.
    const Case cases[] = {
        {"", "", ""},
        {"plain text", "plain text", "plain text"},
        {"a & b", "a &amp; b", "a &amp; b"},
        {"<>&\"'", "&lt;&gt;&amp;&quot;&apos;", "&lt;&gt;&amp;&quot;&apos;"},
        {"sixteen chars ok and then a quote\"", "sixteen chars ok and then a quote&quot;",
         "sixteen chars ok and then a quote&quot;"},
        {std::string("\x01\t\n\r\x7f", 5), "\xEF\xBF\xBD&#9;&#10;&#13;\x7f", "_x0001_\t\n_x000D_\x7f"},
        {std::string("nul\0byte", 8), "nul\xEF\xBF\xBD" "byte", "nul_x0000_byte"},
        {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 ok", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 ok",
         "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 ok"},
        // Malformed UTF-8: stray continuation, cut-short sequence, overlong, surrogate.
        {"a\x80" "b", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD", "_xFFFE_"},
        // A literal escape sequence keeps its meaning in cell text only.
        {"_x0041_ and first_name", "_x0041_ and first_name", "_x005F_x0041_ and first_name"},
        {"_xabcd_ _X12G4_ _x123_", "_xabcd_ _X12G4_ _x123_", "_x005F_xabcd_ _X12G4_ _x123_"},
    };
    for (const auto& c : cases) {
        CHECK_EQ(escaped(c.in), c.out);
        CHECK_EQ(cell_escaped(c.in), c.cell_out);
    }

    // Every byte value at every position of the word-at-a-time scan, and random
    // byte strings, against the reference.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Lengths from 0 to 39, so the empty text and several whole words plus a remainder all
        // occur.
        std::string s(rng() % 40, '\0');
        // Odd rounds draw from all byte values. Even rounds draw from nine bytes, the eight
        // written and the terminating NUL, which makes escapes, broken sequences and two-byte
        // characters far more common.
        for (char& c : s) c = static_cast<char>(i % 2 ? rng() % 256 : "_x0A\xC3\xBC&\x01"[rng() % 9]);
        if (escaped(s) != naive_escape(s, false)) {
            CHECK_EQ(escaped(s), naive_escape(s, false));
            break;
        }
        if (cell_escaped(s) != naive_escape(s, true)) {
            CHECK_EQ(cell_escaped(s), naive_escape(s, true));
            break;
        }
    }
    // Every byte at every place of texts of every length up to twenty: the
    // text is read eight or four bytes at a time, its end in overlapping words.
    for (size_t length = 1; length <= 20; ++length)
        for (int c = 0; c < 256; ++c)
            for (size_t pos = 0; pos < length; ++pos) {
                // The filler needs no escape, so any difference comes from the one byte at pos.
                // There are 210 places in all for each of the 256 values.
                std::string s(length, 'a');
                s[pos] = static_cast<char>(c);
                if (escaped(s) != naive_escape(s, false)) CHECK_EQ(escaped(s), naive_escape(s, false));
                if (cell_escaped(s) != naive_escape(s, true)) CHECK_EQ(cell_escaped(s), naive_escape(s, true));
            }
}

namespace {

// The bytes are a little-endian two's complement integer. The buffer is not initialised, so the
// returned length alone says how much of it is text.
std::string decimal_of(const std::vector<uint8_t>& value, int32_t scale) {
    char text[kDecimalTextMax];
    return std::string(text, decimal_text(value.data(), value.size(), scale, text));
}

}  // namespace

TEST_CASE("decimal_text: exact digits of every width, sign and scale") {
    std::mt19937_64 rng(11);
    const int32_t scales[] = {0, 1, 2, 5, 19, 20, 38, 76, 80, 308, -1, -3, -20, -232};
    int mismatches = 0;
    for (size_t bytes : {size_t{4}, size_t{8}, size_t{16}, size_t{32}}) {
        for (int round = 0; round < 4000; ++round) {
            std::vector<uint8_t> value(bytes);
            for (auto& b : value) b = static_cast<uint8_t>(rng());
            // Small magnitudes, both extremes and runs of zeros and nines too.
            switch (round % 8) {
                // The random low byte stays and the rest is filled: zeros give 0 to 255, and FF,
                // chosen when round is a multiple of 16, gives -256 to -1.
                case 0: std::fill(value.begin() + 1, value.end(), round % 16 ? 0x00 : 0xFF); break;
                // The most negative value of the width, -2147483648 for four bytes. Its magnitude
                // has no positive counterpart of the same width.
                case 1: std::fill(value.begin(), value.end(), 0x00); value.back() = 0x80; break;
                case 2: std::fill(value.begin(), value.end(), 0xFF); value.back() = 0x7F; break;
                case 3: std::fill(value.begin(), value.end(), 0xFF); break;
                default: break;
            }
            const int32_t scale = scales[static_cast<size_t>(round) % std::size(scales)];
            const std::string want =
                native_test::reference_decimal(native_test::reference_digits(value.data(), bytes), scale);
            const std::string got = decimal_of(value, scale);
            // At most five mismatches are printed; the total is checked after the loops.
            if (got != want && ++mismatches <= 5) CHECK_EQ(got, want);
            // decimal_of writes into a buffer of this size, so the constant has to cover the
            // longest case: -2^255 at scale 308 takes a sign, a zero, a point and 308 digits, 311
            // characters.
            if (got.size() > kDecimalTextMax) CHECK_EQ(got.size(), kDecimalTextMax);
        }
    }
    CHECK_EQ(mismatches, 0);
    // Powers of ten cross the 19-digit groups.
    std::vector<uint8_t> ten19(16, 0);
    // 10^19 is too large for int64_t but fits an unsigned word. It is the first value with twenty
    // digits, so it splits into the group 1 and a group of nineteen zeros that must all be
    // written.
    const uint64_t p19 = 10000000000000000000ull;
    std::memcpy(ten19.data(), &p19, 8);
    // The same digits under four scales: all zeros kept, then all dropped together with the point,
    // then a zero put in front, then two zeros appended.
    CHECK_EQ(decimal_of(ten19, 0), std::string("10000000000000000000"));
    CHECK_EQ(decimal_of(ten19, 19), std::string("1"));
    CHECK_EQ(decimal_of(ten19, 20), std::string("0.1"));
    CHECK_EQ(decimal_of(ten19, -2), std::string("1000000000000000000000"));
}

TEST_CASE("decimal_scale_fits: values stay between 1e-308 and 1e308") {
    CHECK(decimal_scale_fits(38, 0));
    CHECK(decimal_scale_fits(1, 308));
    CHECK(!decimal_scale_fits(1, 309));
    // The bounds are a scale of at most 308 and at most 308 digits before the point: 76 + 232 =
    // 308 passes and 76 + 233 does not.
    CHECK(decimal_scale_fits(76, -232));
    CHECK(!decimal_scale_fits(76, -233));
    CHECK(decimal_scale_fits(9, -299));
    CHECK(!decimal_scale_fits(9, -300));
    // 9 minus INT32_MIN overflows 32 bits, so the extreme scales catch a sum done too narrowly.
    CHECK(!decimal_scale_fits(9, INT32_MIN));
    CHECK(!decimal_scale_fits(9, INT32_MAX));
}

TEST_CASE("cell_text_length counts what readers get back, in UTF-16 units") {
    CHECK_EQ(cell_text_length(""), size_t{0});
    CHECK_EQ(cell_text_length("abc"), size_t{3});
    CHECK_EQ(cell_text_length("\xC3\xA9\xE2\x82\xAC"), size_t{2});        // é €
    CHECK_EQ(cell_text_length("\xF0\x9F\x98\x80"), size_t{2});            // one character, a surrogate pair
    CHECK_EQ(cell_text_length("\xFF\x80" "a"), size_t{3});                 // each bad byte one U+FFFD
    CHECK_EQ(cell_text_length("\xF0\x9F\x98"), size_t{3});                 // cut short: three bad bytes
    CHECK_EQ(cell_text_length("\xED\xA0\x80"), size_t{3});                 // a surrogate is malformed
    CHECK_EQ(cell_text_length("\x01\r"), size_t{2});                       // escapes read back as one each
    CHECK(fits_in_cell(std::string(kMaxCellTextLength, 'x')));
    CHECK(!fits_in_cell(std::string(kMaxCellTextLength + 1, 'x')));
    std::string pairs;
    // With a limit of 32767 the loop makes 16383 + 1 pairs, one unit too many in UTF-16. Counting
    // characters would let the text through.
    for (size_t i = 0; i < kMaxCellTextLength / 2 + 1; ++i) pairs += "\xF0\x9F\x98\x80";
    CHECK(!fits_in_cell(pairs));  // 16,384 characters are 32,768 units
}
