// The text of a cell whose value has no spreadsheet number: nested values as
// JSON-like text whose elements read as a cell of their type would show
// them, and the top-level texts of the other such types.

#include <cstring>
#include <string_view>
#include <type_traits>

#include "xml/value_text.h"

namespace corvane {

namespace {

// Turns one value of an Arrow column into text appended to a string. append_cell_text is the way
// in: nested types go to append_element, which calls itself through the list, struct and map
// writers, and other types go to append_plain_text, whose result stands without quotes. Inside a
// nested value, append_element quotes that same plain text and writes numbers and booleans bare.
// Functions that return const char* give nullptr on success or a message on failure, and a failure
// is passed straight up, leaving unfinished text in the string.
template <class T>
T value_at(const ArrowColumn& c, int64_t i) {
    T v;
    // Copying the bytes avoids any demand on the alignment of the values buffer.
    std::memcpy(&v, static_cast<const char*>(c.values) + sizeof(T) * static_cast<size_t>(i), sizeof(T));
    return v;
}

// Booleans are packed eight to a byte, lowest bit first. A pointer cannot start inside a byte, so
// the column's bit offset is added to the index: i = 5 with an offset of 6 is bit 11, which is bit
// 3 of byte 1.
bool bit_at(const ArrowColumn& c, int64_t i) {
    const int64_t bit = i + c.values_bit_offset;
    return (static_cast<const uint8_t*>(c.values)[bit >> 3] >> (bit & 7)) & 1;
}

// A string as JSON writes it: quoted, with the quote, the backslash and
// control characters escaped; everything else as it is.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        // As a signed char, a byte of a non-ASCII character could be negative and pass the test
        // for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

void append_number(std::string& out, double v) {
    char text[kNumberTextMax];
    out.append(text, numeric_cell_text(v, text));
}

// The signed and unsigned paths are kept apart so that a uint64 above the int64 maximum keeps its
// value.
template <class T>
void append_integer(std::string& out, T v) {
    char text[kIntTextMax];
    if constexpr (std::is_signed_v<T>)
        out.append(text, int_text(v, text));
    else
        out.append(text, uint_text(v, text));
}

// Declared ahead because the list, struct and map writers below call it for their children, and it
// calls them in turn.
const char* append_element(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i);

// Elements first .. first + count - 1 of a child, between brackets.
const char* append_list(std::string& out, const ArrowField& f, const ArrowColumn& child, int64_t first,
                        int64_t count) {
    // first counts within the child column, not within the parent. A count of 0 gives "[]".
    out.push_back('[');
    for (int64_t j = 0; j < count; ++j) {
        if (j > 0) out += ", ";
        if (const char* error = append_element(out, f, child, first + j)) return error;
        // Checked after each element, so a huge list stops soon after passing the limit instead of
        // being built in full.
        if (out.size() > kMadeTextLimit) return kTextTooLong;
    }
    out.push_back(']');
    return nullptr;
}

// Row i covers the child elements from offsets[i] up to offsets[i + 1], so one more offset than
// rows is read. Positions are taken relative to offsets[0], which is element 0 of the child column
// here. Offsets 10, 13, 17 give row 1 a first element of 3 and a count of 4.
template <class Offset>
const char* append_offset_list(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i) {
    const auto* offsets = static_cast<const Offset*>(c.values);
    const auto first = static_cast<int64_t>(offsets[i] - offsets[0]);
    return append_list(out, f.children[0], c.children[0], first, static_cast<int64_t>(offsets[i + 1] - offsets[i]));
}

// The children run parallel to the struct, so the same row index i reads each of them. A null
// field still appears, as its name followed by null.
const char* append_struct(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i) {
    out.push_back('{');
    for (size_t k = 0; k < f.children.size(); ++k) {
        if (k > 0) out += ", ";
        append_json_string(out, f.children[k].name);
        out += ": ";
        if (const char* error = append_element(out, f.children[k], c.children[k], i)) return error;
        if (out.size() > kMadeTextLimit) return kTextTooLong;
    }
    out.push_back('}');
    return nullptr;
}

// A map's entries as "key: value" pairs, the keys in their element text.
const char* append_map(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i) {
    // A map is stored as a list of entries whose child 0 holds the keys and child 1 the values, so
    // both are read at the same position j. Keys are not forced into strings: an integer key gives
    // {1: "a"}, which strict JSON would not accept.
    const auto* offsets = static_cast<const int32_t*>(c.values);
    const ArrowField& entry = f.children[0];
    const ArrowColumn& entries = c.children[0];
    out.push_back('{');
    for (int64_t j = offsets[i] - offsets[0]; j < offsets[i + 1] - offsets[0]; ++j) {
        if (j > offsets[i] - offsets[0]) out += ", ";
        if (const char* error = append_element(out, entry.children[0], entries.children[0], j)) return error;
        out += ": ";
        if (const char* error = append_element(out, entry.children[1], entries.children[1], j)) return error;
        if (out.size() > kMadeTextLimit) return kTextTooLong;
    }
    out.push_back('}');
    return nullptr;
}

// The text of a value that stands for a day or an instant; nullptr or the
// message of one outside the supported years.
const char* append_date_text(std::string& out, ArrowTypeId type, TimeUnit unit, int64_t v) {
    // For a date32, v is already a number of days; for the other types it counts time units and
    // has to be split first.
    if (type == ArrowTypeId::Date32) {
        if (!epoch_days_in_range(v)) return kDateOutOfRange;
        append_iso_date(out, v);
        return nullptr;
    }
    // A date64 counts milliseconds whatever unit the caller passes. 86400000 splits into day 1
    // with nothing left over and shows as a date alone; 86400001 shows its time as well.
    const Instant t = type == ArrowTypeId::Date64 ? split_instant(v, TimeUnit::Milli) : split_instant(v, unit);
    if (!epoch_days_in_range(t.days)) return kInvalidTimestamp;
    // A date64 is a day; the time is shown only when it carries one.
    if (type == ArrowTypeId::Date64 && t.units_of_day == 0)
        append_iso_date(out, t.days);
    else
        append_iso_date_time(out, t, type == ArrowTypeId::Date64 ? TimeUnit::Milli : unit);
    return nullptr;
}

// The text of a value of a type that shows as a string, without quotes.
const char* append_plain_text(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i) {
    // There is no null test here, so the caller must know that row i holds a value.
    switch (f.type) {
        case ArrowTypeId::Date32: return append_date_text(out, f.type, f.unit, value_at<int32_t>(c, i));
        case ArrowTypeId::Date64:
        case ArrowTypeId::Timestamp: return append_date_text(out, f.type, f.unit, value_at<int64_t>(c, i));
        case ArrowTypeId::Time32: append_time_of_day(out, value_at<int32_t>(c, i), f.unit); break;
        case ArrowTypeId::Time64: append_time_of_day(out, value_at<int64_t>(c, i), f.unit); break;
        case ArrowTypeId::Duration: append_iso_duration(out, value_at<int64_t>(c, i), f.unit); break;
        case ArrowTypeId::Binary:
        case ArrowTypeId::LargeBinary:
        case ArrowTypeId::BinaryView:
        case ArrowTypeId::FixedSizeBinary: {
            const std::string_view bytes = text_at(c, i);
            // Tested on the raw bytes, so an oversized value is refused before any hex digits are
            // made.
            if (bytes.size() > kMadeTextLimit) return kTextTooLong;
            append_hex(out, bytes);
            break;
        }
        case ArrowTypeId::Uuid: append_uuid(out, text_at(c, i)); break;
        case ArrowTypeId::IntervalMonths: append_iso_interval(out, value_at<int32_t>(c, i), 0, 0); break;
        case ArrowTypeId::IntervalDayTime: {
            // Each value is a pair of 32-bit numbers, days and then milliseconds. The milliseconds
            // are widened before they become nanoseconds, because even 5000 ms is 5000000000 ns,
            // too large for 32 bits.
            const auto* parts = static_cast<const int32_t*>(c.values) + 2 * i;
            append_iso_interval(out, 0, parts[0], int64_t{parts[1]} * 1000000);
            break;
        }
        case ArrowTypeId::IntervalMonthDayNano: {
            // A value takes 16 bytes: months in the first four, days in the next four, nanoseconds
            // in the last eight.
            const char* at = static_cast<const char*>(c.values) + 16 * i;
            int32_t months, days;
            int64_t nanoseconds;
            std::memcpy(&months, at, 4);
            std::memcpy(&days, at + 4, 4);
            std::memcpy(&nanoseconds, at + 8, 8);
            append_iso_interval(out, months, days, nanoseconds);
            break;
        }
        // Types without a case of their own are read as text bytes and copied unchanged.
        default: out += text_at(c, i); break;
    }
    return nullptr;
}

// Nulls are settled before any value is read. The word null is written without quotes, which tells
// it apart from a string with that content, written as "null".
const char* append_element(std::string& out, const ArrowField& f, const ArrowColumn& c, int64_t i) {
    if (f.type == ArrowTypeId::Null || c.is_null(i)) {
        out += "null";
        return nullptr;
    }
    switch (f.type) {
        // The test above covers a null index; the nested call tests the dictionary entry itself,
        // which may be null too.
        case ArrowTypeId::Dictionary: return append_element(out, *f.dictionary, *c.dictionary, dictionary_index(c, i));
        case ArrowTypeId::Boolean: out += bit_at(c, i) ? "true" : "false"; return nullptr;
        case ArrowTypeId::Int8: append_integer(out, value_at<int8_t>(c, i)); return nullptr;
        case ArrowTypeId::Int16: append_integer(out, value_at<int16_t>(c, i)); return nullptr;
        case ArrowTypeId::Int32: append_integer(out, value_at<int32_t>(c, i)); return nullptr;
        case ArrowTypeId::Int64: append_integer(out, value_at<int64_t>(c, i)); return nullptr;
        case ArrowTypeId::UInt8: append_integer(out, value_at<uint8_t>(c, i)); return nullptr;
        case ArrowTypeId::UInt16: append_integer(out, value_at<uint16_t>(c, i)); return nullptr;
        case ArrowTypeId::UInt32: append_integer(out, value_at<uint32_t>(c, i)); return nullptr;
        case ArrowTypeId::UInt64: append_integer(out, value_at<uint64_t>(c, i)); return nullptr;
        case ArrowTypeId::Float16: append_number(out, half_to_double(value_at<uint16_t>(c, i))); return nullptr;
        case ArrowTypeId::Float32: append_number(out, value_at<float>(c, i)); return nullptr;
        case ArrowTypeId::Float64: append_number(out, value_at<double>(c, i)); return nullptr;
        case ArrowTypeId::Decimal32:
        case ArrowTypeId::Decimal64:
        case ArrowTypeId::Decimal128:
        case ArrowTypeId::Decimal256: {
            const size_t bytes = decimal_bytes(f.type);
            char text[kDecimalTextMax];
            // The scale comes from the column, the byte width from the type. An unscaled 12345
            // with scale 2 reads 123.45, and 12300 reads 123, since trailing zeros of the fraction
            // are dropped.
            out.append(text, decimal_text(static_cast<const uint8_t*>(c.values) + bytes * static_cast<size_t>(i),
                                          bytes, c.scale, text));
            return nullptr;
        }
        case ArrowTypeId::Utf8:
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::Utf8View: append_json_string(out, text_at(c, i)); return nullptr;
        case ArrowTypeId::List: return append_offset_list<int32_t>(out, f, c, i);
        case ArrowTypeId::LargeList: return append_offset_list<int64_t>(out, f, c, i);
        case ArrowTypeId::FixedSizeList:
            // Lists of fixed size have no offsets, so the start is computed: with a width of 3,
            // row 2 begins at child element 6.
            return append_list(out, f.children[0], c.children[0], i * c.width, c.width);
        case ArrowTypeId::Struct: return append_struct(out, f, c, i);
        case ArrowTypeId::Map: return append_map(out, f, c, i);
        case ArrowTypeId::Other: out += "null"; return nullptr;  // never imported under a nested type
        default: {
            // Collected apart first, so that it can be quoted and escaped as a whole and a failure
            // adds none of it to out.
            std::string text;
            if (const char* error = append_plain_text(text, f, c, i)) return error;
            append_json_string(out, text);
            return nullptr;
        }
    }
}

}  // namespace

// Dates, times, durations and strings give false although append_plain_text can write them. A
// dictionary gives false too, whatever type its entries have.
bool is_text_made(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Binary:
        case ArrowTypeId::LargeBinary:
        case ArrowTypeId::BinaryView:
        case ArrowTypeId::FixedSizeBinary:
        case ArrowTypeId::Uuid:
        case ArrowTypeId::IntervalMonths:
        case ArrowTypeId::IntervalDayTime:
        case ArrowTypeId::IntervalMonthDayNano:
        case ArrowTypeId::List:
        case ArrowTypeId::LargeList:
        case ArrowTypeId::FixedSizeList:
        case ArrowTypeId::Struct:
        case ArrowTypeId::Map: return true;
        default: return false;
    }
}

// The same value differs by level: binary data stands bare in its own cell but in quotes inside a
// list. A null row of a nested type becomes the text null, while for the other types the caller
// must leave null rows out. Number and boolean types do not belong here, as the plain path would
// read them as text.
const char* append_cell_text(std::string& out, const ArrowField& field, const ArrowColumn& c, int64_t i) {
    switch (field.type) {
        case ArrowTypeId::List:
        case ArrowTypeId::LargeList:
        case ArrowTypeId::FixedSizeList:
        case ArrowTypeId::Struct:
        case ArrowTypeId::Map: return append_element(out, field, c, i);
        default: return append_plain_text(out, field, c, i);
    }
}

}  // namespace corvane
