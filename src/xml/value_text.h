#pragma once
// Arrow values as a cell holds them: date and time serials (inline, for the
// cell loop) and the texts of the values a spreadsheet has no number for,
// which become text cells: dates before 1900, binary, UUIDs, intervals,
// infinities and nested values.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "arrow/record_batch.h"
#include "xml/text.h"

namespace corvane {

inline constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of 1900-01-01, the first day that has a serial.
inline constexpr int64_t kFirstSerialDay = -25567;

inline int64_t units_per_second(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 1;
        case TimeUnit::Milli: return 1000;
        case TimeUnit::Micro: return 1000000;
        case TimeUnit::Nano: return 1000000000;
    }
    return 1;
}

// An instant counted in units since 1970-01-01T00:00, split into its day and
// the units into that day (never negative).
struct Instant {
    int64_t days = 0;
    int64_t units_of_day = 0;
};

// From quotient and remainder, never from days * UnitsPerDay: near the
// smallest int64 that product is out of range.
template <int64_t UnitsPerDay>
Instant split_instant_by(int64_t v) {
    const int64_t days = v / UnitsPerDay, rest = v % UnitsPerDay;
    return rest < 0 ? Instant{days - 1, rest + UnitsPerDay} : Instant{days, rest};
}

// The divisor written out per unit so that each division is a multiplication.
inline Instant split_instant(int64_t v, TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return split_instant_by<kSecondsPerDay>(v);
        case TimeUnit::Milli: return split_instant_by<kSecondsPerDay * 1000>(v);
        case TimeUnit::Micro: return split_instant_by<kSecondsPerDay * 1000000>(v);
        case TimeUnit::Nano: return split_instant_by<kSecondsPerDay * 1000000000>(v);
    }
    return {};
}

// The serial of an instant from 1900-01-01 on. The part of the day is one
// exact integer over another (a day has fewer than 2^53 nanoseconds), so it
// is rounded once, and once more when added to the day: as fine as the
// serial's double holds.
inline double instant_serial(const Instant& t, TimeUnit unit) {
    const double units_per_day = static_cast<double>(kSecondsPerDay * units_per_second(unit));
    return static_cast<double>(day_serial(t.days)) + static_cast<double>(t.units_of_day) / units_per_day;
}

// A time of day or a duration as a fraction of a day.
inline double day_fraction(int64_t v, TimeUnit unit) {
    const double seconds = static_cast<double>(v) / static_cast<double>(units_per_second(unit));
    return seconds / static_cast<double>(kSecondsPerDay);
}

// A half-precision float widened exactly; out of line, so that the float
// cells that call it stay small enough to inline.
double half_to_double(uint16_t bits);

// Bytes of one value of a decimal type.
inline size_t decimal_bytes(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Decimal32: return 4;
        case ArrowTypeId::Decimal64: return 8;
        case ArrowTypeId::Decimal128: return 16;
        default: return 32;
    }
}

// Messages of a value that cannot be written; the writer adds the cell.
inline constexpr char kDateOutOfRange[] = "Date out of range";
inline constexpr char kInvalidTimestamp[] = "Invalid timestamp";
inline constexpr char kTextTooLong[] = "Text too long for a cell";

// ISO 8601 text of a day: YYYY-MM-DD, the year with at least four digits
// and a "-" before a year below 0.
void append_iso_date(std::string& out, int64_t epoch_days);

// ISO 8601 text of an instant: YYYY-MM-DDTHH:MM:SS, then "." and the
// fraction of the second with its trailing zeros dropped when it has one.
void append_iso_date_time(std::string& out, const Instant& t, TimeUnit unit);

// A time of day: HH:MM:SS[.fraction] as above, hours past 23 as they
// come, "-" before a negative one.
void append_time_of_day(std::string& out, int64_t units, TimeUnit unit);

// ISO 8601 duration of an exact time: "PT1H30M5.5S", each number with the
// sign of the count; "PT0S" for none.
void append_iso_duration(std::string& out, int64_t units, TimeUnit unit);

// ISO 8601 duration of a calendar interval: "P1Y2M3DT4H5M6.5S". Months
// become years and months; days and time stay apart. Parts all negative
// give "-P..." with their sizes, parts of mixed signs each carry their own;
// "P0D" for none.
void append_iso_interval(std::string& out, int64_t months, int64_t days, int64_t nanoseconds);

// Two lower-case hexadecimal digits per byte, nothing between them.
void append_hex(std::string& out, std::string_view bytes);

// The canonical 8-4-4-4-12 form of 16 bytes, lower case.
void append_uuid(std::string& out, std::string_view bytes);

// The text of an infinite float ("inf" or "-inf"), as a text cell shows it.
inline const char* infinity_text(double v) { return v > 0 ? "inf" : "-inf"; }

// The cell text of a value of a type that is written as text (binary,
// UUID, interval, nested) or of a date before 1900; nullptr, or the message
// of a value outside the supported years. A text that grows past what any
// cell holds is cut short: it is refused anyway.
const char* append_cell_text(std::string& out, const ArrowField& field, const ArrowColumn& c, int64_t i);

// True for the types whose cells are text made by append_cell_text.
bool is_text_made(ArrowTypeId type);

// Bytes past which a text made for a cell is surely longer than a cell
// holds: a character takes at most three bytes per UTF-16 unit.
inline constexpr size_t kMadeTextLimit = 3 * kMaxCellTextLength + 3;

}  // namespace corvane
