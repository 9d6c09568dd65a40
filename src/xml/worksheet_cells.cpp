// The cells of the data rows. A data row without per-cell options is the
// bulk of every large sheet: each of its cells is put together from pieces
// prepared once per column (the opening with the column letters, the style
// and type attributes) and once per row (the row number), each copied as one
// fixed-size block, and the value formatted in place. Nothing is looked up
// per cell. Values with no spreadsheet number (binary, nested, intervals,
// dates before 1900, infinities) take a text cell on a colder path.

#include "xml/worksheet_cells.h"

#include <cmath>
#include <type_traits>

#include "core/caller_text.h"
#include "xml/number_format.h"
#include "xml/style_registry.h"
#include "xml/value_text.h"

namespace corvane {

namespace {

// Longest cell whose size is known in advance, apart from a value text given
// with it: reference, style, type attribute and number text with room to spare.
constexpr size_t kFixedCellMax = 128;

char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// ---- cell forms, one cell at a time ----------------------------------------
// Used for the cells that carry per-cell options and for dictionary values;
// the plain cells use the prepared pieces further below.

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

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool has_edge_space(std::string_view text) {
    return !text.empty() && (is_xml_space(text.front()) || is_xml_space(text.back()));
}

// ---- values -------------------------------------------------------------

// Row i of a Float16, Float32 or Float64 column, widened exactly. One call
// site for every float keeps the cell writer inlined in the row loop.
double float_at(const ArrowColumn& c, ArrowTypeId type, int64_t i) {
    if (type == ArrowTypeId::Float64) return static_cast<const double*>(c.values)[i];
    if (type == ArrowTypeId::Float32) return static_cast<const float*>(c.values)[i];
    return half_to_double(static_cast<const uint16_t*>(c.values)[i]);
}

const uint8_t* decimal_at(const ArrowColumn& c, size_t bytes, int64_t i) {
    return static_cast<const uint8_t*>(c.values) + bytes * static_cast<size_t>(i);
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

// The cell format of the type's default number format: the one the
// pipeline registered for the column, else the fixed one dates and
// timestamps have without a registry.
std::optional<uint32_t> type_default_style(const WorksheetInput& in, size_t k, ArrowTypeId type) {
    if (in.type_styles) {
        auto it = in.type_styles->find(k);
        if (it != in.type_styles->end()) return it->second;
    }
    const std::optional<NumberFormat> format = type_default_format(type);
    if (format == NumberFormat{NamedFormat::Date}) return kXfDate;
    if (format == NumberFormat{NamedFormat::DateTime}) return kXfDateTime;
    return std::nullopt;
}

// ---- plain cells ------------------------------------------------------------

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

bool is_text(ArrowTypeId type) {
    return type == ArrowTypeId::Utf8 || type == ArrowTypeId::LargeUtf8 || type == ArrowTypeId::Utf8View;
}

// The attributes and opening tags that come between the reference and the
// value, by type.
TextPiece value_opening(ArrowTypeId type, std::optional<uint32_t> style) {
    TextPiece piece;
    piece.add("\"");
    add_style(piece, style);
    if (type == ArrowTypeId::Boolean)
        piece.add(" t=\"b\"><v>");
    else if (is_text(type))
        piece.add(" t=\"inlineStr\"><is><t");  // '>' or xml:space follows
    else
        piece.add("><v>");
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

// '<c r="B7', then the given rest.
char* put_reference(char* p, const ColumnPlan& plan, const TextPiece& row) {
    return put_piece(put_piece(p, plan.open), row);
}

// The reference of a plain cell as text: the letters the plan's opening
// ends with, then the row number.
struct PlainRef {
    char text[kMaxColumnLetters + kIntTextMax];
    size_t size;

    PlainRef(const ColumnPlan& plan, const TextPiece& row) {
        const size_t letters = plan.open.size - kCellOpen.size();
        std::memcpy(text, plan.open.text + kCellOpen.size(), letters);
        std::memcpy(text + letters, row.text, row.size);
        size = letters + row.size;
    }
    std::string_view view() const { return {text, size}; }
};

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

// A text cell opened by `open`; false for a text longer than a cell holds.
bool plain_text_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, const TextPiece& open,
                     std::optional<uint32_t> style, std::string_view text) {
    // An empty text needs no cell unless a style makes the cell visible.
    if (text.empty() && !style) return true;
    if (!fits_in_cell(text)) return false;
    char* start = out.grow_for(kPlainCellRoom);
    char* p = put_piece(put_reference(start, plan, row), open);
    if (has_edge_space(text))
        p = put_lit(p, " xml:space=\"preserve\">");
    else
        *p++ = '>';
    out.commit(static_cast<size_t>(p - start));
    xml_escape_cell_text(out, text);
    out.lit("</t></is></c>");
    return true;
}

// A value that has no spreadsheet number, as the text append_cell_text
// makes of it, in the column's own style (a date's default format does not
// apply to the text of a date before 1900).
[[gnu::cold, gnu::noinline]] const char* plain_made_text_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c,
                                                   int64_t i, const TextPiece& row) {
    plan.scratch.clear();
    if (const char* error = append_cell_text(plan.scratch, *plan.value_field, c, i)) return error;
    if (!plain_text_cell(out, plan, row, plan.text_open, plan.column_style, plan.scratch)) return kTextTooLong;
    return nullptr;
}

// inf and -inf as the text a spreadsheet shows for them; NaN, a missing
// value, stays an empty cell.
[[gnu::cold, gnu::noinline]] void plain_non_finite_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row,
                                             double v) {
    if (std::isnan(v)) return plain_empty_cell(out, plan, row);
    plain_text_cell(out, plan, row, plan.text_open, plan.column_style, infinity_text(v));
}

void plain_float_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row, double v) {
    if (!std::isfinite(v)) return plain_non_finite_cell(out, plan, row, v);
    plain_value_cell(out, plan, row, [v](char* p) { return p + numeric_cell_text(v, p); });
}

// A date or instant from 1900-01-01 on as its serial; an earlier one as
// text; the message of one outside the supported years.
const char* plain_instant_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                               const TextPiece& row, int64_t v, TimeUnit unit) {
    const Instant t = split_instant(v, unit);
    if (t.days < kFirstSerialDay) {
        if (!epoch_days_in_range(t.days)) return kInvalidTimestamp;
        return plain_made_text_cell(out, plan, c, i, row);
    }
    if (!epoch_days_in_range(t.days)) return kInvalidTimestamp;
    const double serial = instant_serial(t, unit);
    plain_value_cell(out, plan, row, [serial](char* p) { return p + float_text(serial, p); });
    return nullptr;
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

void plain_decimal_cell(ByteBuffer& out, const ColumnPlan& plan, const TextPiece& row,
                        const uint8_t* value, size_t bytes, int32_t scale) {
    char* start = out.grow_for(kPlainCellRoom + kDecimalTextMax);
    char* p = put_piece(put_reference(start, plan, row), plan.value_open);
    p += decimal_text(value, bytes, scale, p);
    p = put_lit(p, "</v></c>");
    out.commit(static_cast<size_t>(p - start));
}

// A date serial is a whole number of days: its float text is the integer
// with ".0", written without going through a double. A day before 1900 has
// no serial and is written as text.
const char* plain_date_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                            const TextPiece& row) {
    const int64_t days = value_at<int32_t>(c, i);
    if (!epoch_days_in_range(days)) return kDateOutOfRange;
    if (days < kFirstSerialDay) return plain_made_text_cell(out, plan, c, i, row);
    const int64_t serial = day_serial(days);
    plain_value_cell(out, plan, row, [serial](char* p) {
        p += int_text(serial, p);
        return put_lit(p, ".0");
    });
    return nullptr;
}

const char* write_value(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const ColumnPlan& plan, const ArrowColumn& c, int64_t i);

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
    return write_value(out, PlainRef(plan, row).view(), plan.value_style, plan, values, at);
}

// The non-null value at row i of a column; the message of a value that
// cannot be written, or nullptr.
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
        case ArrowTypeId::Date32: return plain_date_cell(out, plan, c, i, row);
        case ArrowTypeId::Date64: return plain_instant_cell(out, plan, c, i, row, value_at<int64_t>(c, i), TimeUnit::Milli);
        case ArrowTypeId::Timestamp: return plain_instant_cell(out, plan, c, i, row, value_at<int64_t>(c, i), plan.unit);
        case ArrowTypeId::Time32:
            plain_time_cell(out, plan, row, day_fraction(value_at<int32_t>(c, i), plan.unit));
            break;
        case ArrowTypeId::Time64:
        case ArrowTypeId::Duration:
            plain_time_cell(out, plan, row, day_fraction(value_at<int64_t>(c, i), plan.unit));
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
            if (!plain_text_cell(out, plan, row, plan.value_open, plan.value_style, string_at<int32_t>(c, i)))
                return kTextTooLong;
            break;
        case ArrowTypeId::LargeUtf8:
            if (!plain_text_cell(out, plan, row, plan.value_open, plan.value_style, string_at<int64_t>(c, i)))
                return kTextTooLong;
            break;
        case ArrowTypeId::Utf8View:
            if (!plain_text_cell(out, plan, row, plan.value_open, plan.value_style, view_string_at(c, i)))
                return kTextTooLong;
            break;
        case ArrowTypeId::Dictionary: return plain_dictionary_cell(out, plan, c, i, row);
        case ArrowTypeId::Null:
        case ArrowTypeId::Other: plain_empty_cell(out, plan, row); break;
        default: return plain_made_text_cell(out, plan, c, i, row);
    }
    return nullptr;
}

// The non-null value at row i of a dictionary's values (or of the column
// itself), under a reference of its own; the message of a value that cannot
// be written, or nullptr.
const char* write_value(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const ColumnPlan& plan, const ArrowColumn& c, int64_t i) {
    char text[kNumberTextMax];
    switch (plan.value_type) {
        case ArrowTypeId::Boolean: write_boolean_cell(out, ref, style, bit_at(c, i)); return nullptr;
        case ArrowTypeId::Int8: write_value_cell(out, ref, style, {text, int_text(value_at<int8_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::Int16: write_value_cell(out, ref, style, {text, int_text(value_at<int16_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::Int32: write_value_cell(out, ref, style, {text, int_text(value_at<int32_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::Int64: write_value_cell(out, ref, style, {text, int_text(value_at<int64_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::UInt8: write_value_cell(out, ref, style, {text, uint_text(value_at<uint8_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::UInt16: write_value_cell(out, ref, style, {text, uint_text(value_at<uint16_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::UInt32: write_value_cell(out, ref, style, {text, uint_text(value_at<uint32_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::UInt64: write_value_cell(out, ref, style, {text, uint_text(value_at<uint64_t>(c, i), text)}); return nullptr;
        case ArrowTypeId::Decimal32:
        case ArrowTypeId::Decimal64:
        case ArrowTypeId::Decimal128:
        case ArrowTypeId::Decimal256: {
            const size_t bytes = decimal_bytes(plan.value_type);
            char digits[kDecimalTextMax];
            write_value_cell(out, ref, style, {digits, decimal_text(decimal_at(c, bytes, i), bytes, c.scale, digits)});
            return nullptr;
        }
        case ArrowTypeId::Float16:
        case ArrowTypeId::Float32:
        case ArrowTypeId::Float64: {
            const double v = float_at(c, plan.value_type, i);
            if (std::isnan(v)) {
                write_empty_cell(out, ref, style);
            } else if (std::isinf(v)) {
                write_string_cell(out, ref, style, infinity_text(v));
            } else {
                write_value_cell(out, ref, style, {text, numeric_cell_text(v, text)});
            }
            return nullptr;
        }
        case ArrowTypeId::Date32:
        case ArrowTypeId::Date64:
        case ArrowTypeId::Timestamp: {
            const int64_t v = plan.value_type == ArrowTypeId::Date32 ? value_at<int32_t>(c, i) : value_at<int64_t>(c, i);
            const Instant t = plan.value_type == ArrowTypeId::Date32 ? Instant{v, 0}
                              : plan.value_type == ArrowTypeId::Date64 ? split_instant(v, TimeUnit::Milli)
                                                                       : split_instant(v, plan.unit);
            if (!epoch_days_in_range(t.days))
                return plan.value_type == ArrowTypeId::Date32 ? kDateOutOfRange : kInvalidTimestamp;
            if (t.days >= kFirstSerialDay) {
                const TimeUnit unit = plan.value_type == ArrowTypeId::Date64 ? TimeUnit::Milli : plan.unit;
                write_value_cell(out, ref, style, {text, float_text(instant_serial(t, unit), text)});
                return nullptr;
            }
            // Before 1900: text, without the date format the type gives by default.
            if (style == plan.value_style) style = plan.column_style;
            break;
        }
        case ArrowTypeId::Time32:
            write_value_cell(out, ref, style, {text, numeric_cell_text(day_fraction(value_at<int32_t>(c, i), plan.unit), text)});
            return nullptr;
        case ArrowTypeId::Time64:
        case ArrowTypeId::Duration:
            write_value_cell(out, ref, style, {text, numeric_cell_text(day_fraction(value_at<int64_t>(c, i), plan.unit), text)});
            return nullptr;
        case ArrowTypeId::Utf8:
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::Utf8View: {
            const std::string_view s = text_at(c, i);
            // An empty text needs no cell unless a style makes the cell visible.
            if (s.empty() && !style) return nullptr;
            if (!fits_in_cell(s)) return kTextTooLong;
            write_string_cell(out, ref, style, s);
            return nullptr;
        }
        case ArrowTypeId::Dictionary:
        case ArrowTypeId::Null:
        case ArrowTypeId::Other: write_empty_cell(out, ref, style); return nullptr;
        default: break;
    }
    plan.scratch.clear();
    if (const char* error = append_cell_text(plan.scratch, *plan.value_field, c, i)) return error;
    if (plan.scratch.empty() && !style) return nullptr;
    if (!fits_in_cell(plan.scratch)) return kTextTooLong;
    write_string_cell(out, ref, style, plan.scratch);
    return nullptr;
}

bool has_unit(ArrowTypeId type) {
    return type == ArrowTypeId::Timestamp || type == ArrowTypeId::Time32 ||
           type == ArrowTypeId::Time64 || type == ArrowTypeId::Duration;
}

// The column holds what the field says, down to a dictionary's values.
bool column_matches(const ArrowColumn& c, const ArrowField& field) {
    if (c.type != field.type || (has_unit(c.type) && c.unit != field.unit) || c.scale != field.scale ||
        c.width != field.width)
        return false;
    if (c.type != ArrowTypeId::Dictionary) return true;
    return c.index_type == field.index_type && c.dictionary && field.dictionary &&
           column_matches(*c.dictionary, *field.dictionary);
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


}  // namespace

TextPiece row_number_piece(uint64_t number) {
    TextPiece row;
    row.size = static_cast<uint8_t>(uint_text(number, row.text));
    return row;
}

std::vector<ColumnPlan> column_plans(const WorksheetInput& in, const std::vector<ColumnRef>& refs) {
    std::vector<ColumnPlan> plans(in.data.fields.size());
    for (size_t k = 0; k < plans.size(); ++k) {
        ColumnPlan& plan = plans[k];
        const ArrowField& field = in.data.fields[k];
        plan.type = field.type;
        plan.value_type = field.value_type();
        plan.value_field = &field.value_field();
        plan.unit = field.value_field().unit;
        if (!in.column_styles.empty()) {
            auto it = in.column_styles.find(k);
            if (it != in.column_styles.end()) plan.column_style = it->second;
        }
        plan.value_style = plan.column_style ? plan.column_style : type_default_style(in, k, plan.value_type);
        plan.open.add(kCellOpen);
        plan.open.add({refs[k].letters, refs[k].size});
        plan.value_open = value_opening(plan.value_type, plan.value_style);
        plan.text_open = value_opening(ArrowTypeId::Utf8, plan.column_style);
        plan.empty_rest = empty_rest(plan.column_style);
    }
    return plans;
}

const char* write_plain_cell(ByteBuffer& out, const ColumnPlan& plan, const ArrowColumn& c, int64_t i,
                             const TextPiece& row) {
    if (c.is_null(i)) {
        plain_empty_cell(out, plan, row);
        return nullptr;
    }
    return plain_value(out, plan, c, i, row);
}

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

bool shows_nothing(const ColumnPlan& plan, const ArrowColumn& column, int64_t i) {
    if (column.is_null(i) || plan.value_type == ArrowTypeId::Other) return true;
    const ArrowColumn* source = &column;
    int64_t at = i;
    if (plan.type == ArrowTypeId::Dictionary) {
        source = column.dictionary;
        at = dictionary_index(column, i);
    }
    if (source->is_null(at)) return true;
    if (is_text(plan.value_type)) return text_at(*source, at).empty();
    if (plan.value_type == ArrowTypeId::Float16 || plan.value_type == ArrowTypeId::Float32 ||
        plan.value_type == ArrowTypeId::Float64)
        return std::isnan(float_at(*source, plan.value_type, at));
    return false;
}

std::optional<uint32_t> linked_value_style(const ColumnPlan& plan, std::optional<uint32_t> own_style) {
    const std::optional<uint32_t> style = own_style ? own_style : plan.value_style;
    if (is_text(plan.value_type) || !style) return kXfHyperlink;
    return style;
}

const char* write_cell_with_style(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                                  const ColumnPlan& plan, const ArrowColumn& column, int64_t i) {
    const ArrowColumn* source = &column;
    int64_t at = i;
    if (!column.is_null(i) && plan.type == ArrowTypeId::Dictionary) {
        source = column.dictionary;
        at = dictionary_index(column, i);
    }
    if (column.is_null(i) || source->is_null(at)) {
        write_empty_cell(out, ref, style ? style : plan.column_style);
        return nullptr;
    }
    return write_value(out, ref, style ? style : plan.value_style, plan, *source, at);
}

std::string text_too_long(std::string_view where, size_t length) {
    return std::string(where) + " holds a text of " + std::to_string(length) +
           " characters; a cell holds at most " + std::to_string(kMaxCellTextLength);
}

WriteError cell_error(const WorksheetInput& in, const RecordBatch& batch, size_t k, int64_t i, uint64_t number,
                      const char* error) {
    const std::string where = "cell " + cell_ref(number, k) + " (column " + echo(in.data.fields[k].name) + ")";
    if (error != kTextTooLong) return WriteError::validation(std::string(error) + " in " + where);
    const ArrowColumn* c = &batch.columns[k];
    int64_t at = i;
    if (c->type == ArrowTypeId::Dictionary) {
        at = dictionary_index(*c, i);
        c = c->dictionary;
    }
    const ArrowField& field = in.data.fields[k].value_field();
    if (is_text(field.type)) return WriteError::validation(text_too_long("Cell" + where.substr(4), cell_text_length(text_at(*c, at))));
    std::string text;
    append_cell_text(text, field, *c, at);
    if (text.size() > kMadeTextLimit)
        return WriteError::validation("Cell" + where.substr(4) + " holds a text of more than " +
                                      std::to_string(kMaxCellTextLength) + " characters; a cell holds at most " +
                                      std::to_string(kMaxCellTextLength));
    return WriteError::validation(text_too_long("Cell" + where.substr(4), cell_text_length(text)));
}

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

void write_empty_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style) {
    char* start = out.grow_for(kFixedCellMax);
    char* p = put_cell_start(start, ref, style);
    p = put_lit(p, "/>");
    out.commit(static_cast<size_t>(p - start));
}

void write_string_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                       std::string_view text) {
    append_cell_start(out, ref, style);
    append_inline_string_rest(out, text);
}

}  // namespace corvane
