#pragma once
// Text helpers shared by every XML writer: escaping, A1 references, number
// text and date serials, which append straight into a ByteBuffer, and the
// scanning of decimal texts a caller gives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_buffer.h"

namespace corvane {

// Appends `text` with & < > " ' written as entities and tab, line feed and
// carriage return as character references (so they survive in attributes).
// Malformed UTF-8 and characters XML cannot carry become U+FFFD, so the part
// always parses.
void xml_escape(ByteBuffer& out, std::string_view text);

// As xml_escape, for text that a spreadsheet reads back as a cell value:
// control characters (tab and line feed aside) and U+FFFE/U+FFFF are written
// as _xHHHH_, and a literal _xHHHH_ keeps its meaning by escaping its
// underscore as _x005F_, so readers get the value back unchanged.
void xml_escape_cell_text(ByteBuffer& out, std::string_view text);

// Spreadsheet programs hold at most this many characters in a cell.
inline constexpr size_t kMaxCellTextLength = 32767;

// Characters of the value a reader gets back from xml_escape_cell_text(text),
// counted as spreadsheet programs count them: in UTF-16 units, so a
// character beyond U+FFFF counts two.
size_t cell_text_length(std::string_view text);

// True when the value of `text` fits in a cell; the byte count alone
// decides for nearly every text.
inline bool fits_in_cell(std::string_view text) {
    return text.size() <= kMaxCellTextLength || cell_text_length(text) <= kMaxCellTextLength;
}

// Largest column index that still has at most four letters (ZZZZ).
inline constexpr uint64_t kMaxColumnIndex = 475253;
inline constexpr size_t kMaxColumnLetters = 4;

// Writes the A1 letters of a zero-based column index (at most four) into `out`
// and returns how many were written. An index above kMaxColumnIndex has no
// letters: nothing is written and 0 is returned, so callers must check first.
size_t column_letters(uint64_t col, char* out);
std::string column_letters(uint64_t col);

// Appends the letters of `col` followed by the decimal `row` (row 3, col 1: B3).
void append_cell_ref(ByteBuffer& out, uint64_t row, uint64_t col);
std::string cell_ref(uint64_t row, uint64_t col);

// Room for any decimal integer of 64 bits, sign included.
inline constexpr size_t kIntTextMax = 20;

// Reading decimal texts: the run of ASCII digits from s[i], and the
// digits[.digits] of a number from s[i] with at least one digit on either
// side of the point, as where it ends (i when there is no digit) and how
// many digits stand before the point.
inline size_t digit_run(std::string_view s, size_t i) {
    size_t n = 0;
    while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') ++n;
    return n;
}

struct DecimalRun {
    size_t end = 0;
    size_t whole = 0;
};

inline DecimalRun decimal_run(std::string_view s, size_t i) {
    const size_t whole = digit_run(s, i);
    size_t end = i + whole, fraction = 0;
    if (end < s.size() && s[end] == '.') {
        fraction = digit_run(s, end + 1);
        end += 1 + fraction;
    }
    return whole + fraction == 0 ? DecimalRun{i, 0} : DecimalRun{end, whole};
}

// Plain decimal integers.
void append_uint(ByteBuffer& out, uint64_t v);
void append_int(ByteBuffer& out, int64_t v);
// Writes the decimal digits of v into `out` (at least 20 bytes) and returns the count.
size_t uint_text(uint64_t v, char* out);
size_t int_text(int64_t v, char* out);

// Room for the longest float_text / numeric_cell_text (-2.2250738585072014e-308
// is 24), and for the fixed-size blocks the writer copies past the text's end.
inline constexpr size_t kNumberTextMax = 40;

// Shortest round-trip text of a double with the fixed layout (0.0, 45292.0, 1e+16, NaN, inf).
void float_text(ByteBuffer& out, double x);
std::string float_text(double x);
// Writes into `out` (at least kNumberTextMax bytes) and returns the count.
size_t float_text(double x, char* out);

// Whole values below 2^53 as integers (5.0 gives 5), everything else as float_text.
void numeric_cell_text(ByteBuffer& out, double x);
std::string numeric_cell_text(double x);
size_t numeric_cell_text(double x, char* out);

// Room for the longest decimal_text of a type that decimal_scale_fits.
inline constexpr size_t kDecimalTextMax = 400;

// True when every value of a decimal type of this precision and scale lies
// within what a spreadsheet number (a double) can hold, 1e-308 to 1e308.
bool decimal_scale_fits(int32_t precision, int32_t scale);

// Writes the exact value of a decimal, a little-endian two's-complement
// integer of `bytes` bytes (4, 8, 16 or 32) times 10^-scale, in plain
// positional notation without trailing fractional zeros ("12.34", "-0.5",
// "1200", "0"), and returns the count. The scale must fit (above).
size_t decimal_text(const uint8_t* value, size_t bytes, int32_t scale, char* out);

// Days between 1899-12-30 and 1970-01-01: the serial of the Unix epoch.
inline constexpr int64_t kEpochSerial = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

// Days since 1970-01-01 of -262143-01-01 and of 262142-12-31, the supported span.
int64_t min_epoch_days();
int64_t max_epoch_days();

// True when days-since-1970 lies within the supported years -262143 to 262142.
bool epoch_days_in_range(int64_t days);

// Serial of the day `epoch_days` after 1970-01-01: the days from 1899-12-30
// (1970-01-01 gives 25569, 1900-03-01 gives 61). The spreadsheet calendar
// counts a 1900-02-29 that never was as serial 60, so readers take serial 1
// as 1900-01-01: the days from 1900-01-01 to 1900-02-28 are one lower than
// the plain count. Earlier days keep the plain count.
inline int64_t day_serial(int64_t epoch_days) {
    const int64_t serial = epoch_days + kEpochSerial;
    return serial >= 2 && serial <= 60 ? serial - 1 : serial;
}

// The serial of a calendar date (1900-01-01 gives 1, 2024-01-01 gives 45292).
inline int64_t date_serial(int64_t year, unsigned month, unsigned day) {
    return day_serial(days_from_civil(year, month, day));
}

}  // namespace corvane
