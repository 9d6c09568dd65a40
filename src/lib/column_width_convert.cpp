#include "lib/column_width_convert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace corvane {

namespace {

constexpr double kFallbackChars = 8.43;
constexpr double kFallbackPixels = 50.0;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a well-formed number that does not fit a double: whether it is too large
// (true) rather than too small. Only the decimal magnitude matters, and values
// out of range lie hundreds of orders away from the boundary between the two.
bool exceeds_range(std::string_view body) {
    int64_t magnitude = 0;
    bool seen_point = false;
    bool found = false;
    int64_t integer_digits = 0;
    int64_t fraction_zeros = 0;
    size_t i = 0;
    for (; i < body.size() && (is_digit(body[i]) || body[i] == '.'); ++i) {
        const char c = body[i];
        if (c == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) {
            if (found || c != '0') {
                found = true;
                ++integer_digits;
            }
        } else if (!found) {
            if (c == '0') {
                ++fraction_zeros;
            } else {
                found = true;
            }
        }
    }
    magnitude = integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
    if (i < body.size()) {  // exponent: [eE][+-]digits
        ++i;
        bool negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
        int64_t exponent = 0;
        for (; i < body.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// UTF-8 of a str; texts holding lone surrogates are kept with them encoded, so
// they still read as "not a number" instead of failing.
bool utf8_of(PyObject* text, std::string& out) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) {
        out.assign(utf8, static_cast<size_t>(size));
        return true;
    }
    PyErr_Clear();
    PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass"));
    if (!bytes) {
        PyErr_Clear();
        return false;
    }
    out.assign(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
    return true;
}

}  // namespace

std::optional<double> parse_decimal_text(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    // from_chars refuses a leading '+', so both signs are taken off here.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    // Everything else starts with a digit or the point; this also keeps out
    // the forms from_chars would take beyond plain decimals (a second sign,
    // "nan(...)", the words with trailing text).
    if (!is_digit(body.front()) && body.front() != '.') return std::nullopt;

    double value = 0.0;
    const char* end = body.data() + body.size();
    auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
    if (ptr != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        value = exceeds_range(body) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return sign * value;
}

ColumnWidth column_width_from_text(std::string_view text, bool* stand_in) {
    if (stand_in) *stand_in = false;
    if (equals_ignoring_case(text, "auto")) return {ColumnWidth::Kind::Auto, 0.0};
    ColumnWidth width{ColumnWidth::Kind::Chars, kFallbackChars};
    if (text.ends_with("px")) {
        while (text.ends_with("px")) text.remove_suffix(2);
        width = {ColumnWidth::Kind::Pixels, kFallbackPixels};
    }
    const std::optional<double> number = parse_decimal_text(text);
    if (number)
        width.value = *number;
    else if (stand_in)
        *stand_in = true;
    return width;
}

std::optional<ColumnWidth> convert_column_width(PyObject* value, bool* stand_in) {
    if (stand_in) *stand_in = false;
    if (PyUnicode_Check(value)) {
        std::string text;
        if (!utf8_of(value, text)) {
            if (stand_in) *stand_in = true;
            return ColumnWidth{ColumnWidth::Kind::Chars, kFallbackChars};
        }
        return column_width_from_text(text, stand_in);
    }
    const double number = PyFloat_AsDouble(value);
    if (number == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return ColumnWidth{ColumnWidth::Kind::Chars, number};
}

}  // namespace corvane
