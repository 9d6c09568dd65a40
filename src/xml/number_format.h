#pragma once
// Named and custom number formats: parsing the caller's text and resolving a
// format to its numFmtId inside the registry.

#include <cstdint>
#include <optional>
#include <string_view>

#include "arrow/record_batch.h"
#include "core/style_spec.h"
#include "xml/style_registry.h"

namespace corvane {

// Empty text gives nothing; an accepted spelling gives a named format; anything
// else a Custom code kept exactly as written.
std::optional<NumberFormat> parse_number_format(std::string_view text);

// The format cells of a value type show without a column or cell format of
// their own: Date for dates, DateTime for timestamps, Time for times of day,
// the elapsed time "[h]:mm:ss" for durations, nothing otherwise.
std::optional<NumberFormat> type_default_format(ArrowTypeId type);

// The elapsed-time code durations show by default: hours past 24 go on counting.
inline constexpr std::string_view kElapsedTimeCode = "[h]:mm:ss";

// numFmtId of a named format (General 0, Integer 165, ...).
uint32_t named_format_id(NamedFormat f);

// The format code a named format displays with, as a reader takes it when
// the id alone does not name it (built-in ids included: Date is "mm-dd-yy").
std::string_view named_format_code(NamedFormat f);

// numFmtId of a format, registering a new custom code on first use; or the
// "Invalid format code: ..." message.
StyleIndexOrError resolve_number_format(StyleRegistry& registry, const NumberFormat& format);

}  // namespace corvane
