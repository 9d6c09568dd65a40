#include "xml/text.h"

namespace corvane {

namespace {

constexpr int64_t civil_to_days(int64_t year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day last, so day-of-year needs
    // no leap correction; 400-year eras keep the arithmetic non-negative.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t year_of_era = y - era * 400;
    const int64_t month_from_march = month > 2 ? month - 3 : month + 9;
    const int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

constexpr int64_t kMinEpochDays = civil_to_days(-262143, 1, 1);
constexpr int64_t kMaxEpochDays = civil_to_days(262142, 12, 31);

static_assert(civil_to_days(1970, 1, 1) == 0);
static_assert(civil_to_days(1900, 3, 1) + kEpochSerial == 61);

}  // namespace

int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    return civil_to_days(year, month, day);
}

int64_t min_epoch_days() { return kMinEpochDays; }

int64_t max_epoch_days() { return kMaxEpochDays; }

bool epoch_days_in_range(int64_t days) { return days >= kMinEpochDays && days <= kMaxEpochDays; }

}  // namespace corvane
