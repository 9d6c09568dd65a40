// Reads the top-level struct schema into plain fields. Only the types that the
// worksheet writer turns into values get their own id; everything else becomes
// Other and is never read. A dictionary-encoded field keeps its index type and
// the field of its values.

#include <charconv>
#include <string_view>

#include "arrow/record_batch.h"
#include "core/caller_text.h"

namespace corvane {
namespace {

struct SimpleFormat {
    std::string_view format;
    ArrowTypeId type;
    TimeUnit unit;
};

constexpr SimpleFormat kSimpleFormats[] = {
    {"b", ArrowTypeId::Boolean, TimeUnit::Second},
    {"c", ArrowTypeId::Int8, TimeUnit::Second},
    {"C", ArrowTypeId::UInt8, TimeUnit::Second},
    {"s", ArrowTypeId::Int16, TimeUnit::Second},
    {"S", ArrowTypeId::UInt16, TimeUnit::Second},
    {"i", ArrowTypeId::Int32, TimeUnit::Second},
    {"I", ArrowTypeId::UInt32, TimeUnit::Second},
    {"l", ArrowTypeId::Int64, TimeUnit::Second},
    {"L", ArrowTypeId::UInt64, TimeUnit::Second},
    {"e", ArrowTypeId::Float16, TimeUnit::Second},
    {"f", ArrowTypeId::Float32, TimeUnit::Second},
    {"g", ArrowTypeId::Float64, TimeUnit::Second},
    {"u", ArrowTypeId::Utf8, TimeUnit::Second},
    {"U", ArrowTypeId::LargeUtf8, TimeUnit::Second},
    {"vu", ArrowTypeId::Utf8View, TimeUnit::Second},
    {"tdD", ArrowTypeId::Date32, TimeUnit::Second},
    {"tdm", ArrowTypeId::Date64, TimeUnit::Milli},
    {"tts", ArrowTypeId::Time32, TimeUnit::Second},
    {"ttm", ArrowTypeId::Time32, TimeUnit::Milli},
    {"ttu", ArrowTypeId::Time64, TimeUnit::Micro},
    {"ttn", ArrowTypeId::Time64, TimeUnit::Nano},
    {"tDs", ArrowTypeId::Duration, TimeUnit::Second},
    {"tDm", ArrowTypeId::Duration, TimeUnit::Milli},
    {"tDu", ArrowTypeId::Duration, TimeUnit::Micro},
    {"tDn", ArrowTypeId::Duration, TimeUnit::Nano},
};

// The integer types a dictionary's indices may have.
constexpr SimpleFormat kIndexFormats[] = {
    {"c", ArrowTypeId::Int8, TimeUnit::Second},   {"C", ArrowTypeId::UInt8, TimeUnit::Second},
    {"s", ArrowTypeId::Int16, TimeUnit::Second},  {"S", ArrowTypeId::UInt16, TimeUnit::Second},
    {"i", ArrowTypeId::Int32, TimeUnit::Second},  {"I", ArrowTypeId::UInt32, TimeUnit::Second},
    {"l", ArrowTypeId::Int64, TimeUnit::Second},  {"L", ArrowTypeId::UInt64, TimeUnit::Second},
};

constexpr struct {
    int bit_width;
    ArrowTypeId type;
    int max_precision;
} kDecimalWidths[] = {
    {32, ArrowTypeId::Decimal32, 9},
    {64, ArrowTypeId::Decimal64, 18},
    {128, ArrowTypeId::Decimal128, 38},
    {256, ArrowTypeId::Decimal256, 76},
};

constexpr struct {
    std::string_view prefix;
    TimeUnit unit;
} kTimestampPrefixes[] = {
    {"tss:", TimeUnit::Second},
    {"tsm:", TimeUnit::Milli},
    {"tsu:", TimeUnit::Micro},
    {"tsn:", TimeUnit::Nano},
};

// One integer of a decimal format, followed by a comma or the end.
bool read_decimal_number(std::string_view& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc{} || (p != end && *p != ',')) return false;
    text.remove_prefix(static_cast<size_t>(p - text.data()) + (p != end ? 1 : 0));
    return true;
}

// "d:precision,scale" (128 bits) or "d:precision,scale,bits". A width no
// one has defined yet is Other; anything else that does not parse is refused.
bool parse_decimal(std::string_view format, ArrowField& field) {
    std::string_view rest = format.substr(2);
    int precision = 0, scale = 0, bit_width = 128;
    if (!read_decimal_number(rest, precision) || rest.empty() || !read_decimal_number(rest, scale))
        return false;
    if (!rest.empty() && (!read_decimal_number(rest, bit_width) || !rest.empty())) return false;
    if (format.back() == ',') return false;
    for (const auto& w : kDecimalWidths) {
        if (w.bit_width != bit_width) continue;
        if (precision < 1 || precision > w.max_precision) return false;
        field.type = w.type;
        field.precision = precision;
        field.scale = scale;
        return true;
    }
    field.type = ArrowTypeId::Other;
    return true;
}

// Binary ("z", "Z") and all other formats fall through to Other on purpose.
// False only for a decimal format that does not parse.
bool parse_format(std::string_view format, ArrowField& field) {
    field = ArrowField{};
    if (format.starts_with("d:")) return parse_decimal(format, field);
    for (const auto& f : kSimpleFormats) {
        if (format == f.format) {
            field.type = f.type;
            field.unit = f.unit;
            return true;
        }
    }
    for (const auto& t : kTimestampPrefixes) {
        if (format.starts_with(t.prefix)) {
            field.type = ArrowTypeId::Timestamp;
            field.unit = t.unit;
            field.timezone = std::string(format.substr(t.prefix.size()));
            return true;
        }
    }
    return true;
}

// A dictionary-encoded field: the schema's own format names the indices, its
// dictionary schema the values. Values of a type that is written empty (a
// dictionary of dictionaries among them) make the whole field Other.
bool parse_dictionary_field(const ArrowSchema& child, ArrowField& field, std::string& error) {
    const ArrowSchema& values = *child.dictionary;
    if (!values.format) {
        error = "has a dictionary without a format";
        return false;
    }
    field = ArrowField{};
    const std::string_view index_format(child.format);
    for (const auto& f : kIndexFormats)
        if (index_format == f.format) field.index_type = f.type;
    if (field.index_type == ArrowTypeId::Other) {
        error = "has dictionary indices of the non-integer format " + echo(index_format);
        return false;
    }
    auto value_field = std::make_shared<ArrowField>();
    if (!parse_format(values.format, *value_field)) {
        error = "has dictionary values of the malformed format " + echo(values.format);
        return false;
    }
    if (values.dictionary || value_field->type == ArrowTypeId::Other) {
        field = ArrowField{};
        return true;
    }
    field.type = ArrowTypeId::Dictionary;
    field.dictionary = std::move(value_field);
    return true;
}

}  // namespace

bool import_schema_fields(const ArrowSchema& schema, std::vector<ArrowField>& fields,
                          ImportError& error) {
    fields.clear();
    if (!schema.release) {
        error.message = "the schema has already been released";
        return false;
    }
    if (!schema.format || std::string_view(schema.format) != "+s") {
        error.message = "the schema is not a struct schema (format " + echo(schema.format ? schema.format : "") + ")";
        return false;
    }
    if (schema.n_children < 0 || (schema.n_children > 0 && !schema.children)) {
        error.message = "the struct schema has no valid list of fields";
        return false;
    }
    fields.reserve(static_cast<size_t>(schema.n_children));
    for (int64_t k = 0; k < schema.n_children; ++k) {
        const ArrowSchema* child = schema.children[k];
        if (!child || !child->format) {
            error.message = "field " + std::to_string(k) + " of the schema is missing or has no format";
            fields.clear();
            return false;
        }
        ArrowField field;
        std::string problem;
        if (child->dictionary) {
            if (!parse_dictionary_field(*child, field, problem)) {
                error.message = "field " + std::to_string(k) + " of the schema " + problem;
                fields.clear();
                return false;
            }
        } else if (!parse_format(child->format, field)) {
            error.message = "field " + std::to_string(k) + " of the schema has the malformed format " +
                            echo(child->format);
            fields.clear();
            return false;
        }
        if (child->name) field.name = child->name;
        fields.push_back(std::move(field));
    }
    return true;
}

}  // namespace corvane
