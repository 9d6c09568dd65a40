#include "xml/worksheet_rows.h"
#include "core/caller_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "xml/number_format.h"
#include "xml/style_registry.h"
#include "xml/worksheet_links.h"

namespace corvane {

namespace {

// Longest cell whose size is known in advance, apart from a value text given
// with it: reference, style, type attribute and number text with room to spare.
constexpr size_t kFixedCellMax = 128;
constexpr int64_t kSecondsPerDay = 86400;

char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

template <size_t N>
char* put_lit(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

// ---- cell forms, one cell at a time ----------------------------------------
// Used for the header rows and for the rows that carry per-cell options; the
// plain data rows use the prepared pieces further below.

// Scratch area for the references of one row: the decimal row number is
// written once at the end and each cell's letters are placed right before it.
class RowRef {
public:
    explicit RowRef(uint64_t row) { end_ = digits_at_ + uint_text(row, text_ + digits_at_); }
    std::string_view cell(const ColumnRef& col) {
        char* start = text_ + digits_at_ - col.size;
        for (size_t i = 0; i < col.size; ++i) start[i] = col.letters[i];
        return {start, end_ - digits_at_ + col.size};
    }
    std::string_view digits() const { return {text_ + digits_at_, end_ - digits_at_}; }

private:
    char text_[kMaxColumnLetters + kIntTextMax];
    size_t digits_at_ = kMaxColumnLetters;
    size_t end_ = kMaxColumnLetters;
};

char* put_cell_start(char* p, std::string_view ref, std::optional<uint32_t> style) {
    p = put_lit(p, "<c r=\"");
    p = put(p, ref);
    *p++ = '"';
    if (style) {
        p = put_lit(p, " s=\"");
        p += uint_text(*style, p);
        *p++ = '"';
    }
    return p;
}

void write_value_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                      std::string_view text) {
    // A decimal's text may run to a few hundred characters.
    char* start = out.grow_for(kFixedCellMax + text.size());
    char* p = put_cell_start(start, ref, style);
    p = put_lit(p, "><v>");
    p = put(p, text);
    p = put_lit(p, "</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

void write_boolean_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        bool value) {
    char* start = out.grow_for(kFixedCellMax);
    char* p = put_cell_start(start, ref, style);
    p = value ? put_lit(p, " t=\"b\"><v>1</v></c>") : put_lit(p, " t=\"b\"><v>0</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

void write_empty_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style) {
    char* start = out.grow_for(kFixedCellMax);
    char* p = put_cell_start(start, ref, style);
    p = put_lit(p, "/>");
    out.commit(static_cast<size_t>(p - start));
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool has_edge_space(std::string_view text) {
    return !text.empty() && (is_xml_space(text.front()) || is_xml_space(text.back()));
}

void write_string_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                       std::string_view text) {
    append_cell_start(out, ref, style);
    append_inline_string_rest(out, text);
}

std::optional<uint32_t> find_cell_style(const CellStyleMap& styles, uint64_t row, uint64_t col) {
    if (styles.empty()) return std::nullopt;
    auto it = styles.find(CellKey{row, col});
    if (it == styles.end()) return std::nullopt;
    return it->second;
}

void open_row(ByteBuffer& out, const SheetOptions& options, uint64_t number, std::string_view digits) {
    out.lit("<row r=\"");
    out.append(digits);
    out.push_back('"');
    if (!options.row_heights.empty()) {
        auto it = options.row_heights.find(number);
        if (it != options.row_heights.end()) {
            out.lit(" ht=\"");
            float_text(out, it->second);
            out.lit("\" customHeight=\"1\"");
        }
    }
    if (!options.hidden_rows.empty() && options.hidden_rows.contains(number))
        out.lit(" hidden=\"1\"");
    out.push_back('>');
}

// ---- values -------------------------------------------------------------

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

int64_t units_per_second(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return 1;
        case TimeUnit::Milli: return 1000;
        case TimeUnit::Micro: return 1000000;
        case TimeUnit::Nano: return 1000000000;
    }
    return 1;
}

// Serial of a whole-second instant, or nothing outside the supported years.
std::optional<double> datetime_serial(int64_t seconds) {
    const int64_t days = floor_div(seconds, kSecondsPerDay);
    if (!epoch_days_in_range(days)) return std::nullopt;
    const int64_t second_of_day = seconds - days * kSecondsPerDay;
    return static_cast<double>(day_serial(days)) +
           static_cast<double>(second_of_day) / static_cast<double>(kSecondsPerDay);
}

double time_fraction(int64_t v, TimeUnit unit) {
    const double seconds = static_cast<double>(v) / static_cast<double>(units_per_second(unit));
    return seconds / static_cast<double>(kSecondsPerDay);
}

// A half-precision float widened exactly.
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

// Row i of a Float16, Float32 or Float64 column, widened exactly. One call
// site for every float keeps the cell writer inlined in the row loop.
double float_at(const ArrowColumn& c, ArrowTypeId type, int64_t i) {
    if (type == ArrowTypeId::Float64) return static_cast<const double*>(c.values)[i];
    if (type == ArrowTypeId::Float32) return static_cast<const float*>(c.values)[i];
    return half_to_double(static_cast<const uint16_t*>(c.values)[i]);
}

size_t decimal_bytes(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Decimal32: return 4;
        case ArrowTypeId::Decimal64: return 8;
        case ArrowTypeId::Decimal128: return 16;
        default: return 32;
    }
}

const uint8_t* decimal_at(const ArrowColumn& c, size_t bytes, int64_t i) {
    return static_cast<const uint8_t*>(c.values) + bytes * static_cast<size_t>(i);
}

// Marks a text too long for a cell; the caller finds the cell and says which.
constexpr char kTextTooLong[] = "Text too long for a cell";

// The fixed cell format of the type's default number format.
std::optional<uint32_t> type_default_style(ArrowTypeId type) {
    const std::optional<NamedFormat> format = type_default_format(type);
    if (format == NamedFormat::Date) return kXfDate;
    if (format == NamedFormat::DateTime) return kXfDateTime;
    return std::nullopt;
}

template <class T>
T value_at(const ArrowColumn& c, int64_t i) {
    return static_cast<const T*>(c.values)[i];
}

template <class Offset>
std::string_view string_at(const ArrowColumn& c, int64_t i) {
    const auto* offsets = static_cast<const Offset*>(c.values);
    return {c.data + offsets[i], static_cast<size_t>(offsets[i + 1] - offsets[i])};
}

bool bit_at(const ArrowColumn& c, int64_t i) {
    const int64_t bit = i + c.values_bit_offset;
    return (static_cast<const uint8_t*>(c.values)[bit >> 3] >> (bit & 7)) & 1;
}

void write_integer_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        int64_t v) {
    char text[kIntTextMax];
    write_value_cell(out, ref, style, {text, int_text(v, text)});
}

void write_unsigned_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                         uint64_t v) {
    char text[kIntTextMax];
    write_value_cell(out, ref, style, {text, uint_text(v, text)});
}

void write_float_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                      double v) {
    if (!std::isfinite(v)) return write_empty_cell(out, ref, style);
    char text[kNumberTextMax];
    write_value_cell(out, ref, style, {text, numeric_cell_text(v, text)});
}

void write_serial_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                       double serial) {
    char text[kNumberTextMax];
    write_value_cell(out, ref, style, {text, float_text(serial, text)});
}

void write_time_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                     int64_t v, TimeUnit unit) {
    char text[kNumberTextMax];
    write_value_cell(out, ref, style, {text, numeric_cell_text(time_fraction(v, unit), text)});
}

// False for a text longer than a cell holds.
bool write_text_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                     std::string_view text) {
    // An empty text needs no cell unless a style makes the cell visible.
    if (text.empty() && !style) return true;
    if (!fits_in_cell(text)) return false;
    write_string_cell(out, ref, style, text);
    return true;
}

void write_decimal_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const uint8_t* value, size_t bytes, int32_t scale) {
    char text[kDecimalTextMax];
    write_value_cell(out, ref, style, {text, decimal_text(value, bytes, scale, text)});
}

// The non-null value at row i in the form of its type (never Dictionary);
// the message of a value that has no date or a text too long, or nullptr.
const char* write_value(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        ArrowTypeId type, TimeUnit unit, const ArrowColumn& c, int64_t i) {
    switch (type) {
        case ArrowTypeId::Boolean:
            write_boolean_cell(out, ref, style, bit_at(c, i));
            break;
        case ArrowTypeId::Int8:
            write_integer_cell(out, ref, style, value_at<int8_t>(c, i));
            break;
        case ArrowTypeId::Int16:
            write_integer_cell(out, ref, style, value_at<int16_t>(c, i));
            break;
        case ArrowTypeId::Int32:
            write_integer_cell(out, ref, style, value_at<int32_t>(c, i));
            break;
        case ArrowTypeId::Int64:
            write_integer_cell(out, ref, style, value_at<int64_t>(c, i));
            break;
        case ArrowTypeId::UInt8:
            write_unsigned_cell(out, ref, style, value_at<uint8_t>(c, i));
            break;
        case ArrowTypeId::UInt16:
            write_unsigned_cell(out, ref, style, value_at<uint16_t>(c, i));
            break;
        case ArrowTypeId::UInt32:
            write_unsigned_cell(out, ref, style, value_at<uint32_t>(c, i));
            break;
        case ArrowTypeId::UInt64:
            write_unsigned_cell(out, ref, style, value_at<uint64_t>(c, i));
            break;
        case ArrowTypeId::Float32:
            write_float_cell(out, ref, style, value_at<float>(c, i));
            break;
        case ArrowTypeId::Float64:
            write_float_cell(out, ref, style, value_at<double>(c, i));
            break;
        case ArrowTypeId::Date32: {
            const int64_t days = value_at<int32_t>(c, i);
            if (!epoch_days_in_range(days)) return "Date out of range";
            write_serial_cell(out, ref, style, static_cast<double>(day_serial(days)));
            break;
        }
        case ArrowTypeId::Date64: {
            auto serial = datetime_serial(floor_div(value_at<int64_t>(c, i), 1000));
            if (!serial) return "Invalid timestamp";
            write_serial_cell(out, ref, style, *serial);
            break;
        }
        case ArrowTypeId::Timestamp: {
            auto serial = datetime_serial(floor_div(value_at<int64_t>(c, i), units_per_second(unit)));
            if (!serial) return "Invalid timestamp";
            write_serial_cell(out, ref, style, *serial);
            break;
        }
        case ArrowTypeId::Time32:
            write_time_cell(out, ref, style, value_at<int32_t>(c, i), unit);
            break;
        case ArrowTypeId::Time64:
            write_time_cell(out, ref, style, value_at<int64_t>(c, i), unit);
            break;
        case ArrowTypeId::Duration:
            write_time_cell(out, ref, style, value_at<int64_t>(c, i), unit);
            break;
        case ArrowTypeId::Float16:
            write_float_cell(out, ref, style, half_to_double(value_at<uint16_t>(c, i)));
            break;
        case ArrowTypeId::Decimal32:
        case ArrowTypeId::Decimal64:
        case ArrowTypeId::Decimal128:
        case ArrowTypeId::Decimal256: {
            const size_t bytes = decimal_bytes(type);
            write_decimal_cell(out, ref, style, decimal_at(c, bytes, i), bytes, c.scale);
            break;
        }
        case ArrowTypeId::Utf8:
            if (!write_text_cell(out, ref, style, string_at<int32_t>(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::LargeUtf8:
            if (!write_text_cell(out, ref, style, string_at<int64_t>(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::Utf8View:
            if (!write_text_cell(out, ref, style, view_string_at(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::Dictionary:
        case ArrowTypeId::Other:
            write_empty_cell(out, ref, style);
            break;
    }
    return nullptr;
}

// ---- plain data rows --------------------------------------------------------
// A data row without per-cell options is the bulk of every large sheet. Each
// cell is put together from pieces prepared once per column (the opening
// with the column letters, the style and type attributes) and once per row
// (the row number), each copied as one fixed-size block, and the value
// formatted in place. Nothing is looked up per cell.

// Text copied as one block of kBlock bytes; the bytes past `size` are
// scratch that the next piece overwrites.
struct TextPiece {
    static constexpr size_t kBlock = 48;
    char text[kBlock] = {};
    uint8_t size = 0;

    void add(std::string_view s) {
        std::memcpy(text + size, s.data(), s.size());
        size = static_cast<uint8_t>(size + s.size());
    }
};

char* put_piece(char* p, const TextPiece& piece) {
    std::memcpy(p, piece.text, TextPiece::kBlock);
    return p + piece.size;
}

// Room a plain cell may take before its text: three pieces, the longest
// number and the closing tags, plus the scratch of the last block.
constexpr size_t kPlainCellRoom = 3 * TextPiece::kBlock + kNumberTextMax + 32;

// A style attribute, ' s="7"', or nothing.
void add_style(TextPiece& piece, std::optional<uint32_t> style) {
    if (!style) return;
    char digits[kIntTextMax];
    piece.add(" s=\"");
    piece.add({digits, uint_text(*style, digits)});
    piece.add("\"");
}

struct ColumnPlan {
    ArrowTypeId type = ArrowTypeId::Other;
    ArrowTypeId value_type = ArrowTypeId::Other;  // type, or a dictionary's value type
    TimeUnit unit = TimeUnit::Second;             // of the value type
    std::optional<uint32_t> column_style;  // from the column's number format
    std::optional<uint32_t> value_style;   // column_style, else the type's default
    TextPiece open;        // '<c r="AB'
    TextPiece value_open;  // '" s="7"><v>' and the like, up to where the value starts
    TextPiece empty_rest;  // '" s="7"/>': a null, or a value without a cell text
};

// The attributes and opening tags that come between the reference and the
// value, by type.
TextPiece value_opening(ArrowTypeId type, std::optional<uint32_t> style) {
    TextPiece piece;
    piece.add("\"");
    add_style(piece, style);
    switch (type) {
        case ArrowTypeId::Boolean: piece.add(" t=\"b\"><v>"); break;
        case ArrowTypeId::Utf8:
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::Utf8View: piece.add(" t=\"inlineStr\"><is><t"); break;  // '>' or xml:space follows
        default: piece.add("><v>"); break;
    }
    return piece;
}

TextPiece empty_rest(std::optional<uint32_t> style) {
    TextPiece piece;
    piece.add("\"");
    add_style(piece, style);
    piece.add("/>");
    return piece;
}

constexpr std::string_view kCellOpen = "<c r=\"";

std::vector<ColumnPlan> column_plans(const WorksheetInput& in, const std::vector<ColumnRef>& refs) {
    std::vector<ColumnPlan> plans(in.data.fields.size());
    for (size_t k = 0; k < plans.size(); ++k) {
        ColumnPlan& plan = plans[k];
        const ArrowField& field = in.data.fields[k];
        plan.type = field.type;
        plan.value_type = field.value_type();
        plan.unit = field.value_field().unit;
        if (!in.column_styles.empty()) {
            auto it = in.column_styles.find(k);
            if (it != in.column_styles.end()) plan.column_style = it->second;
        }
        plan.value_style = plan.column_style ? plan.column_style : type_default_style(plan.value_type);
        plan.open.add(kCellOpen);
        plan.open.add({refs[k].letters, refs[k].size});
        plan.value_open = value_opening(plan.value_type, plan.value_style);
        plan.empty_rest = empty_rest(plan.column_style);
    }
    return plans;
}

// '<c r="B7', then the given rest.
char* put_reference(char* p, const ColumnPlan& plan, const TextPiece& row) {
    return put_piece(put_piece(p, plan.open), row);
}

void plain_empty_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row) {
    char* start = out.grow_for(kPlainCellRoom);
    char* p = put_piece(put_reference(start, plan, row), plan.empty_rest);
    out.commit(static_cast<size_t>(p - start));
}

// A value cell whose text `format` writes at p and returns the end of.
template <class Format>
void plain_value_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, Format format) {
    char* start = out.grow_for(kPlainCellRoom);
    char* p = put_piece(put_reference(start, plan, row), plan.value_open);
    p = format(p);
    p = put_lit(p, "</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

void plain_integer_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, int64_t v) {
    plain_value_cell(out, plan, row, [v](char* p) { return p + int_text(v, p); });
}

void plain_unsigned_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, uint64_t v) {
    plain_value_cell(out, plan, row, [v](char* p) { return p + uint_text(v, p); });
}

void plain_float_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, double v) {
    if (!std::isfinite(v)) return plain_empty_cell(out, plan, row);
    plain_value_cell(out, plan, row, [v](char* p) { return p + numeric_cell_text(v, p); });
}

// Seconds from a count of `unit`, rounded down; the divisor written out per
// unit so that each division is a multiplication.
int64_t whole_seconds(int64_t v, TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Second: return v;
        case TimeUnit::Milli: return floor_div(v, 1000);
        case TimeUnit::Micro: return floor_div(v, 1000000);
        case TimeUnit::Nano: return floor_div(v, 1000000000);
    }
    return v;
}

// A date-time from its whole seconds since 1970; false outside the supported years.
bool plain_datetime_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, int64_t seconds) {
    const std::optional<double> serial = datetime_serial(seconds);
    if (!serial) return false;
    plain_value_cell(out, plan, row, [&](char* p) { return p + float_text(*serial, p); });
    return true;
}

void plain_time_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, double fraction) {
    plain_value_cell(out, plan, row, [fraction](char* p) { return p + numeric_cell_text(fraction, p); });
}

void plain_boolean_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, bool v) {
    char* start = out.grow_for(kPlainCellRoom);
    char* p = put_piece(put_reference(start, plan, row), plan.value_open);
    *p++ = v ? '1' : '0';
    p = put_lit(p, "</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

// False for a text longer than a cell holds.
bool plain_text_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row,
                     std::string_view text) {
    // An empty text needs no cell unless a style makes the cell visible.
    if (text.empty() && !plan.value_style) return true;
    if (!fits_in_cell(text)) return false;
    char* start = out.grow_for(kPlainCellRoom);
    char* p = put_piece(put_reference(start, plan, row), plan.value_open);
    if (has_edge_space(text))
        p = put_lit(p, " xml:space=\"preserve\">");
    else
        *p++ = '>';
    out.commit(static_cast<size_t>(p - start));
    xml_escape_cell_text(out, text);
    out.lit("</t></is></c>");
    return true;
}

void plain_decimal_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row,
                        const uint8_t* value, size_t bytes, int32_t scale) {
    char* start = out.grow_for(kPlainCellRoom + kDecimalTextMax);
    char* p = put_piece(put_reference(start, plan, row), plan.value_open);
    p += decimal_text(value, bytes, scale, p);
    p = put_lit(p, "</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

// A date serial is a whole number of days: its float text is the integer
// with ".0", written without going through a double.
void plain_date_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, int64_t serial) {
    plain_value_cell(out, plan, row, [serial](char* p) {
        p += int_text(serial, p);
        return put_lit(p, ".0");
    });
}

// A dictionary column's cell: the dictionary's value at the index, by the
// one-cell writer of its value type. Kept apart from the cells below so that
// plain columns pay nothing for it.
const char* plain_dictionary_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c,
                                  int64_t i, const TextPiece& row) {
    const ArrowColumn& values = *c.dictionary;
    const int64_t at = dictionary_index(c, i);
    if (values.is_null(at)) {
        plain_empty_cell(out, plan, row);
        return nullptr;
    }
    // The reference is the letters the plan's opening ends with, then the row number.
    char ref[kMaxColumnLetters + kIntTextMax];
    const size_t letters = plan.open.size - kCellOpen.size();
    std::memcpy(ref, plan.open.text + kCellOpen.size(), letters);
    std::memcpy(ref + letters, row.text, row.size);
    return write_value(out, {ref, letters + row.size}, plan.value_style, plan.value_type, plan.unit, values, at);
}

// The non-null value at row i of a column; the message of a value that has
// no date or a text too long, or nullptr.
const char* plain_value(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                        const TextPiece& row) {
    switch (plan.type) {
        case ArrowTypeId::Boolean: plain_boolean_cell(out, plan, row, bit_at(c, i)); break;
        case ArrowTypeId::Int8: plain_integer_cell(out, plan, row, value_at<int8_t>(c, i)); break;
        case ArrowTypeId::Int16: plain_integer_cell(out, plan, row, value_at<int16_t>(c, i)); break;
        case ArrowTypeId::Int32: plain_integer_cell(out, plan, row, value_at<int32_t>(c, i)); break;
        case ArrowTypeId::Int64: plain_integer_cell(out, plan, row, value_at<int64_t>(c, i)); break;
        case ArrowTypeId::UInt8: plain_unsigned_cell(out, plan, row, value_at<uint8_t>(c, i)); break;
        case ArrowTypeId::UInt16: plain_unsigned_cell(out, plan, row, value_at<uint16_t>(c, i)); break;
        case ArrowTypeId::UInt32: plain_unsigned_cell(out, plan, row, value_at<uint32_t>(c, i)); break;
        case ArrowTypeId::UInt64: plain_unsigned_cell(out, plan, row, value_at<uint64_t>(c, i)); break;
        case ArrowTypeId::Float16:
        case ArrowTypeId::Float32:
        case ArrowTypeId::Float64: plain_float_cell(out, plan, row, float_at(c, plan.type, i)); break;
        case ArrowTypeId::Date32: {
            const int64_t days = value_at<int32_t>(c, i);
            if (!epoch_days_in_range(days)) return "Date out of range";
            plain_date_cell(out, plan, row, day_serial(days));
            break;
        }
        case ArrowTypeId::Date64:
            if (!plain_datetime_cell(out, plan, row, floor_div(value_at<int64_t>(c, i), 1000)))
                return "Invalid timestamp";
            break;
        case ArrowTypeId::Timestamp:
            if (!plain_datetime_cell(out, plan, row, whole_seconds(value_at<int64_t>(c, i), plan.unit)))
                return "Invalid timestamp";
            break;
        case ArrowTypeId::Time32:
            plain_time_cell(out, plan, row, time_fraction(value_at<int32_t>(c, i), plan.unit));
            break;
        case ArrowTypeId::Time64:
        case ArrowTypeId::Duration:
            plain_time_cell(out, plan, row, time_fraction(value_at<int64_t>(c, i), plan.unit));
            break;
        case ArrowTypeId::Decimal32:
        case ArrowTypeId::Decimal64:
        case ArrowTypeId::Decimal128:
        case ArrowTypeId::Decimal256: {
            const size_t bytes = decimal_bytes(plan.type);
            plain_decimal_cell(out, plan, row, decimal_at(c, bytes, i), bytes, c.scale);
            break;
        }
        case ArrowTypeId::Utf8:
            if (!plain_text_cell(out, plan, row, string_at<int32_t>(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::LargeUtf8:
            if (!plain_text_cell(out, plan, row, string_at<int64_t>(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::Utf8View:
            if (!plain_text_cell(out, plan, row, view_string_at(c, i))) return kTextTooLong;
            break;
        case ArrowTypeId::Dictionary: return plain_dictionary_cell(out, plan, c, i, row);
        case ArrowTypeId::Other: plain_empty_cell(out, plan, row); break;
    }
    return nullptr;
}

// The cell of row i of a column, for a row that has options elsewhere; the
// message of a value that has no date or a text too long, or nullptr.
const char* write_plain_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                             const TextPiece& row) {
    if (c.is_null(i)) {
        plain_empty_cell(out, plan, row);
        return nullptr;
    }
    return plain_value(out, plan, c, i, row);
}

// Every cell of row i of a batch whose row has no per-cell option; the
// message of a value that has no date or a text too long, with its column
// in `k`, or nullptr.
const char* write_plain_cells(ByteBuffer& out, const std::vector<ColumnPlan>& plans,
                              const RecordBatch& batch, int64_t i, const TextPiece& row, size_t& k) {
    for (k = 0; k < plans.size(); ++k) {
        const ColumnPlan& plan = plans[k];
        const ArrowColumn& c = batch.columns[k];
        if (c.is_null(i)) {
            plain_empty_cell(out, plan, row);
            continue;
        }
        if (const char* error = plain_value(out, plan, c, i, row)) return error;
    }
    return nullptr;
}

bool has_unit(ArrowTypeId type) {
    return type == ArrowTypeId::Timestamp || type == ArrowTypeId::Time32 ||
           type == ArrowTypeId::Time64 || type == ArrowTypeId::Duration;
}

// The column holds what the field says, down to a dictionary's values.
bool column_matches(const ArrowColumn& c, const ArrowField& field) {
    if (c.type != field.type || (has_unit(c.type) && c.unit != field.unit) || c.scale != field.scale)
        return false;
    if (c.type != ArrowTypeId::Dictionary) return true;
    return c.index_type == field.index_type && c.dictionary && field.dictionary &&
           column_matches(*c.dictionary, *field.dictionary);
}

// Columns are read by position and by the schema's type: a batch that
// disagrees would be read out of bounds.
Status check_batch(const RecordBatch& batch, const std::vector<ArrowField>& fields, size_t index) {
    if (batch.columns.size() != fields.size())
        return WriteError::validation("Record batch " + std::to_string(index) + " has " +
                                      std::to_string(batch.columns.size()) +
                                      " columns; the schema has " + std::to_string(fields.size()));
    for (size_t k = 0; k < fields.size(); ++k) {
        const ArrowColumn& c = batch.columns[k];
        if (!column_matches(c, fields[k])) return WriteError::validation("Type mismatch");
        if (c.length < batch.num_rows)
            return WriteError::validation("Record batch " + std::to_string(index) + ": column " +
                                          echo(fields[k].name) + " is shorter than the batch");
    }
    return {};
}

// ---- rows ---------------------------------------------------------------

struct SheetRows {
    ByteBuffer& out;
    const WorksheetInput& in;
    const std::vector<ColumnRef>& refs;
};

bool before(const CellKey& a, const CellKey& b) { return a.row < b.row || (a.row == b.row && a.col < b.col); }

// A cell that cell_styles, formulas or hyperlinks name, with what applies to it.
struct OptionCell {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<uint32_t> style;       // the cell's own style
    std::optional<Formula> formula;      // the last formula naming the cell
    std::optional<Hyperlink> hyperlink;  // the last hyperlink naming the cell
};

// The cells that cell_styles, formulas and hyperlinks name, one at a
// time, in sheet order, each with its style, the last formula and the last
// hyperlink that name it. Merges the three sorted sources as it goes, so
// that a sheet with a formula on every row needs no list of its own cells.
class OptionCursor {
public:
    OptionCursor(const SheetOptions& options, const OptionSources& sources)
        : formulas_(options.formulas), hyperlinks_(options.hyperlinks), sources_(sources) {
        load();
    }

    bool done() const { return done_; }
    const OptionCell& operator*() const { return cell_; }
    const OptionCell* operator->() const { return &cell_; }
    bool in_row(uint64_t row) const { return !done_ && cell_.row == row; }
    void operator++() { load(); }
    void skip_rows_before(uint64_t row) {
        while (!done_ && cell_.row < row) load();
    }

private:
    static size_t position(const std::vector<size_t>& order, size_t i) { return order.empty() ? i : order[i]; }
    template <class View>
    static CellKey key(const CellTextList<View>& list, const std::vector<size_t>& order, size_t i) {
        const size_t at = position(order, i);
        return CellKey{list.row_at(at), list.col_at(at)};
    }

    void load() {
        const bool more_formulas = f_ < formulas_.size();
        const bool more_links = h_ < hyperlinks_.size();
        const bool more_styles = s_ < sources_.styles.size();
        if (!more_formulas && !more_links && !more_styles) {
            done_ = true;
            return;
        }
        CellKey next{UINT64_MAX, UINT64_MAX};
        if (more_formulas) next = key(formulas_, sources_.formula_order, f_);
        if (more_links && before(key(hyperlinks_, sources_.hyperlink_order, h_), next))
            next = key(hyperlinks_, sources_.hyperlink_order, h_);
        if (more_styles && before(sources_.styles[s_].first, next)) next = sources_.styles[s_].first;
        cell_.row = next.row;
        cell_.col = next.col;
        cell_.style.reset();
        cell_.formula.reset();
        cell_.hyperlink.reset();
        // Of several entries for one cell the later in its list decides.
        for (; f_ < formulas_.size() && key(formulas_, sources_.formula_order, f_) == next; ++f_)
            cell_.formula = formulas_[position(sources_.formula_order, f_)];
        for (; h_ < hyperlinks_.size() && key(hyperlinks_, sources_.hyperlink_order, h_) == next; ++h_)
            cell_.hyperlink = hyperlinks_[position(sources_.hyperlink_order, h_)];
        if (more_styles && sources_.styles[s_].first == next) cell_.style = sources_.styles[s_++].second;
    }

    const CellTextList<Formula>& formulas_;
    const CellTextList<Hyperlink>& hyperlinks_;
    const OptionSources& sources_;
    size_t f_ = 0;
    size_t h_ = 0;
    size_t s_ = 0;
    OptionCell cell_;
    bool done_ = false;
};

ColumnRef column_ref(uint64_t col) {
    ColumnRef ref;
    ref.size = static_cast<uint8_t>(column_letters(col, ref.letters));
    return ref;
}

// A cell with no data under it: its formula, else its hyperlink, else an
// empty cell in its style.
void write_option_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell) {
    if (cell.formula)
        write_formula_cell(out, ref, cell.style, *cell.formula);
    else if (cell.hyperlink)
        write_hyperlink_cell(out, ref, *cell.hyperlink);
    else
        write_empty_cell(out, ref, cell.style);
}

// After a row's own cells: the option cells of that row right of the last
// column, in column order. `next` moves past every option cell of the row;
// those within the columns belong to whatever the row holds there.
void write_cells_beside(const SheetRows& s, RowRef& ref, uint64_t number, OptionCursor& next) {
    const uint64_t columns = s.refs.size();
    next.skip_rows_before(number);
    for (; next.in_row(number); ++next)
        if (next->col >= columns) write_option_cell(s.out, ref.cell(column_ref(next->col)), *next);
}

// Calls `take(row, col)` for every cell that cell_styles, formulas or
// hyperlinks name, in no particular order.
template <class Take>
void for_each_option_cell(const WorksheetInput& in, Take&& take) {
    for (size_t i = 0; i < in.options.formulas.size(); ++i)
        take(in.options.formulas.row_at(i), in.options.formulas.col_at(i));
    for (size_t i = 0; i < in.options.hyperlinks.size(); ++i)
        take(in.options.hyperlinks.row_at(i), in.options.hyperlinks.col_at(i));
    for (const auto& [cell, xf] : in.cell_styles) take(cell.row, cell.col);
}

// Every row number below `first_data_row` that has an option cell.
std::vector<uint64_t> rows_with_option_cells(const WorksheetInput& in, uint64_t first_data_row) {
    std::vector<uint64_t> rows;
    for_each_option_cell(in, [&](uint64_t row, uint64_t) {
        if (row < first_data_row) rows.push_back(row);
    });
    return rows;
}

// A text cell of a row above the data: a column name or a caller's text.
struct RowText {
    uint64_t col = 0;
    std::optional<uint32_t> style;
    std::string_view text;
};

// A text cell that a per-cell option names, as on a data row: a formula takes
// its place, a link shows its display text or else the cell's own text in
// the link style, and the cell's own style wins over the row's.
void write_text_option_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell, const RowText& own) {
    const std::optional<uint32_t> style = cell.style ? cell.style : own.style;
    if (cell.formula) return write_formula_cell(out, ref, style, *cell.formula);
    if (cell.hyperlink && (cell.hyperlink->display_text || own.text.empty()))
        return write_hyperlink_cell(out, ref, *cell.hyperlink);
    write_string_cell(out, ref, cell.hyperlink ? std::optional<uint32_t>(kXfHyperlink) : style, own.text);
}

// The cells of a row above the data in column order: its own texts (by
// column, one per column) merged with the option cells of the row.
void write_text_row_cells(const SheetRows& s, RowRef& row, uint64_t number, const std::vector<RowText>& texts,
                          OptionCursor& next) {
    next.skip_rows_before(number);
    size_t t = 0;
    while (t < texts.size() || next.in_row(number)) {
        const bool option = next.in_row(number) && (t == texts.size() || next->col <= texts[t].col);
        if (!option) {
            write_string_cell(s.out, row.cell(s.refs[texts[t].col]), texts[t].style, texts[t].text);
            ++t;
        } else if (t < texts.size() && next->col == texts[t].col) {
            write_text_option_cell(s.out, row.cell(s.refs[texts[t].col]), *next, texts[t]);
            ++t;
            ++next;
        } else {
            write_option_cell(s.out, row.cell(column_ref(next->col)), *next);
            ++next;
        }
    }
}

// The caller's texts of one row by column; of two for one cell the later wins.
std::vector<RowText> caller_texts(const std::vector<const HeaderContent*>& entries) {
    std::vector<RowText> texts;
    for (const HeaderContent* entry : entries) texts.push_back(RowText{entry->col, std::nullopt, entry->text});
    std::stable_sort(texts.begin(), texts.end(), [](const RowText& a, const RowText& b) { return a.col < b.col; });
    std::vector<RowText> last;
    for (size_t i = 0; i < texts.size(); ++i)
        if (i + 1 == texts.size() || texts[i + 1].col != texts[i].col) last.push_back(texts[i]);
    return last;
}

// The rows above the data, in ascending order: the caller's rows above the
// header, the header row, and rows that only hold option cells.
void write_rows_above_data(const SheetRows& s, const SheetRowPlan& plan, OptionCursor& next) {
    const SheetOptions& options = s.in.options;
    std::map<uint64_t, std::vector<const HeaderContent*>> caller_rows;
    for (const HeaderContent& entry : options.header_content)
        if (entry.row < plan.first_header_row) caller_rows[entry.row].push_back(&entry);
    std::vector<uint64_t> numbers = rows_with_option_cells(s.in, plan.first_data_row);
    for (const auto& [number, entries] : caller_rows) numbers.push_back(number);
    if (plan.header_names) numbers.push_back(plan.first_header_row);
    for (const uint64_t number : s.in.layout.option_rows)
        if (number < plan.first_data_row) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    const std::optional<uint32_t> header_style =
        options.styled_headers ? std::optional<uint32_t>(kXfBoldHeader) : std::nullopt;
    std::vector<RowText> header;
    if (plan.header_names)
        for (size_t k = 0; k < s.refs.size(); ++k) header.push_back(RowText{k, header_style, (*plan.header_names)[k]});
    for (const uint64_t number : numbers) {
        RowRef row(number);
        open_row(s.out, options, number, row.digits());
        std::vector<RowText> texts;
        if (plan.header_names && number == plan.first_header_row) {
            texts = header;
        } else if (auto it = caller_rows.find(number); it != caller_rows.end()) {
            texts = caller_texts(it->second);
        }
        write_text_row_cells(s, row, number, texts, next);
        s.out.lit("</row>");
    }
}

void write_table_header_row(const SheetRows& s, uint64_t number, const std::vector<const NameRow*>& tables,
                            OptionCursor& next) {
    RowRef row(number);
    open_row(s.out, s.in.options, number, row.digits());
    for (const NameRow* names : tables)
        for (uint64_t k = names->first_col; k <= names->last_col(); ++k)
            write_string_cell(s.out, row.cell(s.refs[k]), find_cell_style(s.in.cell_styles, number, k),
                              names->names[k - names->first_col]);
    write_cells_beside(s, row, number, next);
    s.out.lit("</row>");
}

// The layout was worked out for this sheet's data and columns: its rows of
// names stand within the columns, and its data rows hold every Arrow row.
Status check_layout(const WorksheetInput& in) {
    const SheetLayout& layout = in.layout;
    const uint64_t columns = in.data.fields.size();
    if (layout.header_row != std::max<uint64_t>(in.options.data_start_row, 1) ||
        layout.header_written != in.options.write_header_row ||
        layout.end_data_row - layout.first_data_row != in.data.total_rows() + layout.inserted_rows.size() ||
        layout.table_ranges.size() != in.options.tables.size())
        return WriteError::validation("The sheet's layout was not made for its data and options");
    for (const NameRow& names : layout.name_rows)
        if (names.names.empty() || names.last_col() >= columns)
            return WriteError::validation("A row of column names at row " + std::to_string(names.row) +
                                          " spans columns past the last one " + std::to_string(columns - 1));
    if (layout.header_written && (layout.name_rows.empty() || layout.name_rows.front().row != layout.header_row ||
                                  layout.name_rows.front().names.size() != columns))
        return WriteError::validation("The sheet's layout has no names for its header row");
    return {};
}

// The rows of names inserted for tables, by row.
TableHeaders table_headers(const SheetLayout& layout) {
    TableHeaders headers;
    for (const NameRow& names : layout.name_rows)
        if (!(layout.header_written && names.row == layout.header_row)) headers[names.row].push_back(&names);
    return headers;
}

std::string text_too_long(std::string_view where, size_t length) {
    return std::string(where) + " holds a text of " + std::to_string(length) +
           " characters; a cell holds at most " + std::to_string(kMaxCellTextLength);
}

// Column names become the header cells: of the sheet's header row, and of
// the header rows inserted for tables over their columns.
Status check_column_names(const SheetLayout& layout) {
    for (const NameRow& names : layout.name_rows)
        for (size_t i = 0; i < names.names.size(); ++i)
            if (!fits_in_cell(names.names[i]))
                return WriteError::validation(text_too_long("The name of column " + column_letters(names.first_col + i),
                                                            cell_text_length(names.names[i])));
    return {};
}

Status check_caller_rows(const WorksheetInput& in, uint64_t first_header_row) {
    for (const HeaderContent& entry : in.options.header_content) {
        if (entry.row >= first_header_row) continue;  // never written
        if (entry.row == 0)
            return WriteError::validation("header_content row 0: rows are numbered from 1");
        if (entry.col >= in.data.fields.size())
            return WriteError::validation("header_content column " + std::to_string(entry.col) +
                                          " is past the last column " +
                                          std::to_string(in.data.fields.size() - 1));
        if (!fits_in_cell(entry.text))
            return WriteError::validation(text_too_long("header_content for cell " + cell_ref(entry.row, entry.col),
                                                        cell_text_length(entry.text)));
    }
    return {};
}

// The texts hyperlink and formula cells show: a link's display text (or its
// address when it has none) and a formula's cached value, written as text
// when it is not a number.
Status check_option_cell_texts(const WorksheetInput& in) {
    const auto& links = in.options.hyperlinks;
    for (size_t i = 0; i < links.size(); ++i) {
        // The display text, else the address.
        const std::string_view shown = links.second_at(i).value_or(links.text_at(i));
        if (!fits_in_cell(shown))
            return WriteError::validation(
                text_too_long("The hyperlink of cell " + cell_ref(links.row_at(i), links.col_at(i)),
                              cell_text_length(shown)));
    }
    const auto& formulas = in.options.formulas;
    for (size_t i = 0; i < formulas.size(); ++i) {
        const std::optional<std::string_view> cached = formulas.second_at(i);
        if (cached && !fits_in_cell(*cached))
            return WriteError::validation(text_too_long("The cached value of the formula of cell " +
                                                            cell_ref(formulas.row_at(i), formulas.col_at(i)),
                                                        cell_text_length(*cached)));
    }
    return {};
}

// The positions of a formula or hyperlink list in sheet order, or nothing
// when the list is in that order already (the common case of one entry per
// row, given row by row). The sort is stable, so that of two entries for one
// cell the later in the list stays later.
template <class View>
std::vector<size_t> sheet_order(const CellTextList<View>& list) {
    auto key = [&](size_t i) { return CellKey{list.row_at(i), list.col_at(i)}; };
    bool sorted = true;
    for (size_t i = 1; i < list.size() && sorted; ++i) sorted = !before(key(i), key(i - 1));
    if (sorted) return {};
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(key(a), key(b)); });
    return order;
}

OptionSources option_sources(const WorksheetInput& in) {
    OptionSources sources;
    sources.formula_order = sheet_order(in.options.formulas);
    sources.hyperlink_order = sheet_order(in.options.hyperlinks);
    sources.styles.assign(in.cell_styles.begin(), in.cell_styles.end());
    std::sort(sources.styles.begin(), sources.styles.end(),
              [](const auto& a, const auto& b) { return before(a.first, b.first); });
    return sources;
}

// The bottom-right corner of every cell the sheet holds: the caller's rows
// above the header, the header row, the data rows with the tables' header
// rows between them, and the option cells wherever they stand.
std::optional<CellKey> last_cell(const WorksheetInput& in, const SheetRowPlan& plan) {
    const uint64_t columns = in.data.fields.size();
    std::optional<CellKey> corner;
    auto take = [&](uint64_t row, uint64_t col) {
        if (!corner) corner = CellKey{row, col};
        corner->row = std::max(corner->row, row);
        corner->col = std::max(corner->col, col);
    };
    for (const HeaderContent& entry : in.options.header_content)
        if (entry.row < plan.first_header_row) take(entry.row, entry.col);
    if (plan.header_names) take(plan.first_header_row, columns - 1);
    if (plan.end_data_row > plan.first_data_row) take(plan.end_data_row - 1, columns - 1);
    for_each_option_cell(in, take);
    return corner;
}

bool is_text_type(ArrowTypeId type) {
    return type == ArrowTypeId::Utf8 || type == ArrowTypeId::LargeUtf8 || type == ArrowTypeId::Utf8View;
}

bool is_float_type(ArrowTypeId type) {
    return type == ArrowTypeId::Float16 || type == ArrowTypeId::Float32 || type == ArrowTypeId::Float64;
}

// A value whose cell would show nothing: an empty text, a NaN or infinity,
// or a type without a cell text.
bool shows_nothing(ArrowTypeId type, const ArrowColumn& c, int64_t i) {
    return type == ArrowTypeId::Other || (is_text_type(type) && text_at(c, i).empty()) ||
           (is_float_type(type) && !std::isfinite(float_at(c, type, i)));
}

// A linked value is shown in the link style; a number or date that carries a
// number format keeps it, so that it is still read as what it is.
std::optional<uint32_t> linked_value_style(ArrowTypeId type, std::optional<uint32_t> style) {
    if (is_text_type(type) || !style) return kXfHyperlink;
    return style;
}

// The cell of a data row that carries an option: a formula, else the value
// with the cell's own style. A link shows its display text, or else the
// cell's own value, or its address where the cell has no value to show.
const char* write_option_data_cell(ByteBuffer& out, std::string_view ref, const OptionCell& cell,
                                   const ColumnPlan& plan, const ArrowColumn& column, int64_t i) {
    const std::optional<uint32_t> style = cell.style ? cell.style : plan.column_style;
    if (cell.formula) {
        write_formula_cell(out, ref, style, *cell.formula);
        return nullptr;
    }
    if (cell.hyperlink && cell.hyperlink->display_text) {
        write_hyperlink_cell(out, ref, *cell.hyperlink);
        return nullptr;
    }
    const ArrowColumn* source = &column;
    int64_t at = i;
    if (!column.is_null(i) && plan.type == ArrowTypeId::Dictionary) {
        source = column.dictionary;
        at = dictionary_index(column, i);
    }
    const bool null = column.is_null(i) || source->is_null(at);
    if (cell.hyperlink && (null || shows_nothing(plan.value_type, *source, at))) {
        write_hyperlink_cell(out, ref, *cell.hyperlink);
        return nullptr;
    }
    if (null) {
        write_empty_cell(out, ref, style);
        return nullptr;
    }
    std::optional<uint32_t> value_style = cell.style ? cell.style : plan.value_style;
    if (cell.hyperlink) value_style = linked_value_style(plan.value_type, value_style);
    return write_value(out, ref, value_style, plan.value_type, plan.unit, *source, at);
}

// A data row some of whose cells carry options, `next` pointing at the
// first of them: the other cells take the plain path, and the option cells
// beside the data follow in column order. On failure `k` is the column.
const char* write_option_row(const SheetRows& s, const std::vector<ColumnPlan>& plans,
                             const RecordBatch& batch, int64_t i, uint64_t number, const TextPiece& row,
                             OptionCursor& next, size_t& k) {
    RowRef ref(number);
    for (k = 0; k < plans.size(); ++k) {
        const char* error = nullptr;
        if (next.in_row(number) && next->col == k) {
            error = write_option_data_cell(s.out, ref.cell(s.refs[k]), *next, plans[k], batch.columns[k], i);
            ++next;
        } else {
            error = write_plain_cell(s.out, plans[k], batch.columns[k], i, row);
        }
        if (error) return error;
    }
    write_cells_beside(s, ref, number, next);
    return nullptr;
}

// Up to the decimal row number: copied into every cell of the row.
TextPiece row_number_piece(uint64_t number) {
    TextPiece row;
    row.size = static_cast<uint8_t>(uint_text(number, row.text));
    return row;
}

// The failure of the value in column k of row i, written at row `number`.
WriteError cell_error(const SheetRows& s, const RecordBatch& batch, size_t k, int64_t i,
                      uint64_t number, const char* error) {
    if (error != kTextTooLong) return WriteError::validation(error);
    const ArrowColumn* c = &batch.columns[k];
    int64_t at = i;
    if (c->type == ArrowTypeId::Dictionary) {
        at = dictionary_index(*c, i);
        c = c->dictionary;
    }
    return WriteError::validation(text_too_long(
        "Cell " + cell_ref(number, k) + " (column " + echo(s.in.data.fields[k].name) + ")",
        cell_text_length(text_at(*c, at))));
}

Status write_data_rows(SheetText& text, const SheetRows& s, const SheetRowPlan& plan,
                       OptionCursor& next) {
    ByteBuffer& out = text.out;
    const std::vector<ColumnPlan> plans = column_plans(s.in, s.refs);
    const TableHeaders& headers = plan.table_headers;
    const bool plain_row_tags = s.in.options.row_heights.empty() && s.in.options.hidden_rows.empty();
    uint64_t number = plan.first_data_row;
    for (size_t b = 0; b < s.in.data.batches.size(); ++b) {
        const RecordBatch& batch = s.in.data.batches[b];
        if (Status st = check_batch(batch, s.in.data.fields, b); !st) return st;
        for (int64_t i = 0; i < batch.num_rows; ++i) {
            if (!headers.empty()) {
                for (auto it = headers.find(number); it != headers.end(); it = headers.find(number))
                    write_table_header_row(s, number++, it->second, next);
            }
            const TextPiece row = row_number_piece(number);
            if (plain_row_tags) {
                char* start = out.grow_for(2 * TextPiece::kBlock);
                char* p = put_piece(put_lit(start, "<row r=\""), row);
                p = put_lit(p, "\">");
                out.commit(static_cast<size_t>(p - start));
            } else {
                open_row(out, s.in.options, number, {row.text, row.size});
            }
            next.skip_rows_before(number);
            size_t k = 0;
            const char* error = next.in_row(number) ? write_option_row(s, plans, batch, i, number, row, next, k)
                                                    : write_plain_cells(out, plans, batch, i, row, k);
            if (error) return cell_error(s, batch, k, i, number, error);
            out.lit("</row>");
            ++number;
            if (Status st = text.boundary(); !st) return st;
        }
    }
    return {};
}

// The rows below the data, each with its option cells in column order, and
// the rows there that only carry a height or hiding.
Status write_rows_below_data(SheetText& text, const SheetRows& s, uint64_t end_data_row,
                             OptionCursor& next) {
    const std::vector<uint64_t>& option_rows = s.in.layout.option_rows;
    auto bare = std::lower_bound(option_rows.begin(), option_rows.end(), end_data_row);
    next.skip_rows_before(end_data_row);
    while (!next.done() || bare != option_rows.end()) {
        uint64_t number = next.done() ? *bare : next->row;
        if (bare != option_rows.end() && *bare <= number) number = *bare++;
        RowRef ref(number);
        open_row(s.out, s.in.options, number, ref.digits());
        for (; next.in_row(number); ++next) write_option_cell(s.out, ref.cell(column_ref(next->col)), *next);
        s.out.lit("</row>");
        if (Status st = text.boundary(); !st) return st;
    }
    return {};
}

template <class Offset>
uint64_t text_bytes(const ArrowColumn& c, int64_t rows) {
    uint64_t total = 0;
    if constexpr (std::is_void_v<Offset>) {
        for (int64_t i = 0; i < rows; ++i)
            if (!c.is_null(i)) total += view_string_at(c, i).size();
    } else {
        const auto* offsets = static_cast<const Offset*>(c.values);
        if (!c.validity) return static_cast<uint64_t>(offsets[rows] - offsets[0]);
        for (int64_t i = 0; i < rows; ++i)
            if (!c.is_null(i)) total += static_cast<uint64_t>(offsets[i + 1] - offsets[i]);
    }
    return total;
}

// Bytes expected per cell of a column, from its `rows` first values for text.
uint64_t cell_estimate(const ArrowColumn& c, int64_t rows) {
    switch (c.type) {
        case ArrowTypeId::Boolean: return 28;
        case ArrowTypeId::Int8:
        case ArrowTypeId::Int16:
        case ArrowTypeId::Int32:
        case ArrowTypeId::Int64:
        case ArrowTypeId::UInt8:
        case ArrowTypeId::UInt16:
        case ArrowTypeId::UInt32:
        case ArrowTypeId::UInt64: return 33;
        case ArrowTypeId::Float32:
        case ArrowTypeId::Float64:
        case ArrowTypeId::Timestamp:
        case ArrowTypeId::Date32:
        case ArrowTypeId::Date64:
        case ArrowTypeId::Duration: return 35;
        case ArrowTypeId::Decimal32:
        case ArrowTypeId::Decimal64:
        case ArrowTypeId::Decimal128:
        case ArrowTypeId::Decimal256: return 40;
        case ArrowTypeId::Utf8:
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::Utf8View: {
            if (rows == 0) return 25;
            const uint64_t bytes = c.type == ArrowTypeId::Utf8        ? text_bytes<int32_t>(c, rows)
                                   : c.type == ArrowTypeId::LargeUtf8 ? text_bytes<int64_t>(c, rows)
                                                                      : text_bytes<void>(c, rows);
            const uint64_t average = bytes / static_cast<uint64_t>(rows);
            return average + average / 10 + 55;
        }
        // As its values would be; a text's average is taken over the dictionary.
        case ArrowTypeId::Dictionary: return cell_estimate(*c.dictionary, c.dictionary->length);
        default: return 20;
    }
}

}  // namespace

std::vector<ColumnRef> column_refs(const std::vector<ArrowField>& fields) {
    std::vector<ColumnRef> refs(fields.size());
    for (size_t k = 0; k < refs.size(); ++k)
        refs[k].size = static_cast<uint8_t>(column_letters(k, refs[k].letters));
    return refs;
}

void append_cell_start(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style) {
    char* start = out.grow_for(kFixedCellMax);
    out.commit(static_cast<size_t>(put_cell_start(start, ref, style) - start));
}

void append_inline_string_rest(ByteBuffer& out, std::string_view text) {
    if (has_edge_space(text))
        out.lit(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    else
        out.lit(" t=\"inlineStr\"><is><t>");
    xml_escape_cell_text(out, text);
    out.lit("</t></is></c>");
}

Status check_first_batch(const ArrowTable& data) {
    if (data.batches.empty() || data.fields.empty()) return {};
    return check_batch(data.batches.front(), data.fields, 0);
}

Result<size_t> estimate_worksheet_size(const ArrowTable& data) {
    if (data.batches.empty() || data.fields.empty()) return size_t{256};
    const RecordBatch& first = data.batches.front();
    if (Status s = check_batch(first, data.fields, 0); !s) return s.error();
    const double rows = static_cast<double>(data.total_rows());
    double size = 1570.0;
    for (size_t k = 0; k < data.fields.size(); ++k) {
        size += static_cast<double>(data.fields[k].name.size() + 50);
        size += rows * static_cast<double>(cell_estimate(first.columns[k], first.num_rows));
    }
    size += 20.0 * rows;
    return static_cast<size_t>(size * 1.3);
}

Result<SheetRowPlan> plan_sheet_rows(const WorksheetInput& in) {
    SheetRowPlan plan;
    const SheetLayout& layout = in.layout;
    if (Status st = check_layout(in); !st) return st.error();
    plan.first_header_row = layout.header_row;
    if (Status st = check_caller_rows(in, plan.first_header_row); !st) return st.error();
    if (layout.header_written) plan.header_names = &layout.name_rows.front().names;
    plan.table_headers = table_headers(layout);
    plan.first_data_row = layout.first_data_row;
    plan.end_data_row = layout.end_data_row;
    if (Status st = check_column_names(layout); !st) return st.error();
    if (Status st = check_option_cell_texts(in); !st) return st.error();
    plan.option_sources = option_sources(in);
    plan.last_cell = last_cell(in, plan);
    return plan;
}

Status write_sheet_data(SheetText& text, const WorksheetInput& in, const std::vector<ColumnRef>& refs,
                        const SheetRowPlan& plan) {
    const SheetRows s{text.out, in, refs};
    text.out.lit("<sheetData>");
    OptionCursor next(in.options, plan.option_sources);
    write_rows_above_data(s, plan, next);
    if (Status st = write_data_rows(text, s, plan, next); !st) return st;
    if (Status st = write_rows_below_data(text, s, plan.end_data_row, next); !st) return st;
    text.out.lit("</sheetData>");
    return {};
}

}  // namespace corvane
