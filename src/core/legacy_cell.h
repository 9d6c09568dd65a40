#pragma once
// The legacy interface's data: a sheet as columns of plain values converted
// from Python lists, in place of Arrow record batches.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

struct LegacyEmpty {};

// A date and time of day to the microsecond, as the caller's datetime gave
// it (time zone left out).
struct LegacyDateTime {
    int32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    uint64_t microseconds_of_day = 0;
};

// A calendar date without a time.
struct LegacyDate {
    int32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
};

// Empty, Text, Number, DateTime, Boolean or Date.
using LegacyCell = std::variant<LegacyEmpty, std::string, double, LegacyDateTime, bool, LegacyDate>;

struct LegacyColumn {
    std::string name;
    std::vector<LegacyCell> cells;
};

}  // namespace corvane
