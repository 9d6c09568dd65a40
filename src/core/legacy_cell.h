#pragma once
// The legacy interface's data: a sheet as columns of plain values converted
// from Python lists, in place of Arrow record batches.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

struct LegacyEmpty {};

// A date and time of day to the second, as the caller's datetime gave it
// (time zone and microseconds left out).
struct LegacyDateTime {
    int32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    uint32_t seconds_of_day = 0;
};

// Empty, Text, Number or DateTime.
using LegacyCell = std::variant<LegacyEmpty, std::string, double, LegacyDateTime>;

struct LegacyColumn {
    std::string name;
    std::vector<LegacyCell> cells;
};

}  // namespace corvane
