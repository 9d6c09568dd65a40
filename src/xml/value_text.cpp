// The texts of values that a spreadsheet number cannot stand for: ISO 8601
// dates, times and durations, hexadecimal bytes and UUIDs. Each is one
// documented form, the same at the top of a cell and inside a nested value.

#include "xml/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil: March-based years put the leap day last.
CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void append_padded(std::string& out, uint64_t v, int width) {
    char digits[kIntTextMax];
    const size_t n = uint_text(v, digits);
    for (size_t k = n; k < static_cast<size_t>(width); ++k) out.push_back('0');
    out.append(digits, n);
}

void append_int(std::string& out, int64_t v) {
    char digits[kIntTextMax];
    out.append(digits, int_text(v, digits));
}

int unit_digits(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 0;
        case TimeUnit::Milli: return 3;
        case TimeUnit::Micro: return 6;
        case TimeUnit::Nano: return 9;
    }
    return 0;
}

// ".75" for 750 milliseconds; nothing for none.
void append_fraction(std::string& out, uint64_t units, TimeUnit unit) {
    int digits = unit_digits(unit);
    if (units == 0 || digits == 0) return;
    while (units % 10 == 0) {
        units /= 10;
        --digits;
    }
    out.push_back('.');
    append_padded(out, units, digits);
}

// HH:MM:SS[.fraction] of `units` (not negative) into a day or beyond.
void append_clock(std::string& out, uint64_t units, TimeUnit unit) {
    const auto per_second = static_cast<uint64_t>(units_per_second(unit));
    const uint64_t seconds = units / per_second;
    append_padded(out, seconds / 3600, 2);
    out.push_back(':');
    append_padded(out, seconds / 60 % 60, 2);
    out.push_back(':');
    append_padded(out, seconds % 60, 2);
    append_fraction(out, units % per_second, unit);
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The time part of an ISO 8601 duration, "T1H30M5.5S" for a positive
// count; every number carries the sign of the count. Nothing for zero.
void append_duration_time(std::string& out, int64_t units, TimeUnit unit) {
    if (units == 0) return;
    const char* sign = units < 0 ? "-" : "";
    const uint64_t size = magnitude(units);
    const auto per_second = static_cast<uint64_t>(units_per_second(unit));
    const uint64_t seconds = size / per_second;
    const uint64_t fraction = size % per_second;
    out.push_back('T');
    if (seconds >= 3600) {
        out += sign;
        append_padded(out, seconds / 3600, 1);
        out.push_back('H');
    }
    if (seconds / 60 % 60 != 0) {
        out += sign;
        append_padded(out, seconds / 60 % 60, 1);
        out.push_back('M');
    }
    if (seconds % 60 != 0 || fraction != 0) {
        out += sign;
        append_padded(out, seconds % 60, 1);
        append_fraction(out, fraction, unit);
        out.push_back('S');
    }
}

void append_signed_part(std::string& out, int64_t v, char designator) {
    if (v == 0) return;
    append_int(out, v);
    out.push_back(designator);
}

}  // namespace

double half_to_double(uint16_t bits) {
    const bool negative = (bits & 0x8000) != 0;
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    double v;
    if (exponent == 0)
        v = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        v = std::ldexp(mantissa + 1024, exponent - 25);
    return negative ? -v : v;
}

void append_iso_date(std::string& out, int64_t epoch_days) {
    const CivilDate d = civil_from_days(epoch_days);
    if (d.year < 0) out.push_back('-');
    append_padded(out, magnitude(d.year), 4);
    out.push_back('-');
    append_padded(out, d.month, 2);
    out.push_back('-');
    append_padded(out, d.day, 2);
}

void append_iso_date_time(std::string& out, const Instant& t, TimeUnit unit) {
    append_iso_date(out, t.days);
    out.push_back('T');
    append_clock(out, static_cast<uint64_t>(t.units_of_day), unit);
}

void append_time_of_day(std::string& out, int64_t units, TimeUnit unit) {
    if (units < 0) out.push_back('-');
    append_clock(out, magnitude(units), unit);
}

void append_iso_duration(std::string& out, int64_t units, TimeUnit unit) {
    if (units == 0) {
        out += "PT0S";
        return;
    }
    out.push_back('P');
    append_duration_time(out, units, unit);
}

void append_iso_interval(std::string& out, int64_t months, int64_t days, int64_t nanoseconds) {
    if (months == 0 && days == 0 && nanoseconds == 0) {
        out += "P0D";
        return;
    }
    // All parts negative: one sign for the whole, as such durations are
    // usually written; parts of both signs each keep their own.
    const bool negative = months <= 0 && days <= 0 && nanoseconds <= 0 &&
                          nanoseconds != std::numeric_limits<int64_t>::min();
    if (negative) {
        out.push_back('-');
        months = -months;
        days = -days;
        nanoseconds = -nanoseconds;
    }
    out.push_back('P');
    // A year is exactly twelve months; a day is not 24 hours on every
    // calendar, so the days stay apart from the time.
    append_signed_part(out, months / 12, 'Y');
    append_signed_part(out, months % 12, 'M');
    append_signed_part(out, days, 'D');
    append_duration_time(out, nanoseconds, TimeUnit::Nano);
}

void append_hex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
}

void append_uuid(std::string& out, std::string_view bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) out.push_back('-');
        append_hex(out, bytes.substr(k, 1));
    }
}

}  // namespace corvane
