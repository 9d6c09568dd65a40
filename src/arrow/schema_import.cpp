// Reads the top-level struct schema into plain fields. Only the types that the
// worksheet writer turns into values or text get their own id; everything else
// becomes Other and is never read. A dictionary-encoded field keeps its index
// type and the field of its values, a nested field the fields of its children.

#include <charconv>
#include <cstring>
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
    {"n", ArrowTypeId::Null, TimeUnit::Second},
    {"z", ArrowTypeId::Binary, TimeUnit::Second},
    {"Z", ArrowTypeId::LargeBinary, TimeUnit::Second},
    {"vz", ArrowTypeId::BinaryView, TimeUnit::Second},
    {"tiM", ArrowTypeId::IntervalMonths, TimeUnit::Second},
    {"tiD", ArrowTypeId::IntervalDayTime, TimeUnit::Second},
    {"tin", ArrowTypeId::IntervalMonthDayNano, TimeUnit::Second},
    {"+l", ArrowTypeId::List, TimeUnit::Second},
    {"+L", ArrowTypeId::LargeList, TimeUnit::Second},
    {"+s", ArrowTypeId::Struct, TimeUnit::Second},
    {"+m", ArrowTypeId::Map, TimeUnit::Second},
};

// Nesting deeper than any real data needs is refused: the readers recurse.
constexpr int kMaxNesting = 64;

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

// "w:N" and "+w:N": a width of at least 0 (binary) or 1 (list), and nothing after it.
bool parse_width(std::string_view text, int32_t least, ArrowField& field) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, field.width);
    return ec == std::errc{} && p == end && field.width >= least;
}

// Union, run-end encoded and list-view formats fall through to Other on
// purpose. False only for a decimal or width format that does not parse.
bool parse_format(std::string_view format, ArrowField& field) {
    field = ArrowField{};
    if (format.starts_with("d:")) return parse_decimal(format, field);
    if (format.starts_with("w:")) {
        field.type = ArrowTypeId::FixedSizeBinary;
        return parse_width(format.substr(2), 0, field);
    }
    if (format.starts_with("+w:")) {
        field.type = ArrowTypeId::FixedSizeList;
        return parse_width(format.substr(3), 1, field);
    }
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

bool parse_field(const ArrowSchema& schema, ArrowField& field, int depth, std::string& error);

// A dictionary-encoded field: the schema's own format names the indices, its
// dictionary schema the values. Values of a type that is written empty (a
// dictionary of dictionaries among them) make the whole field Other.
bool parse_dictionary_field(const ArrowSchema& child, ArrowField& field, int depth, std::string& error) {
    const ArrowSchema& values = *child.dictionary;
    field = ArrowField{};
    const std::string_view index_format(child.format);
    for (const auto& f : kIndexFormats)
        if (index_format == f.format) field.index_type = f.type;
    if (field.index_type == ArrowTypeId::Other) {
        error = "has dictionary indices of the non-integer format " + echo(index_format);
        return false;
    }
    if (!values.format) {
        error = "has a dictionary without a format";
        return false;
    }
    if (values.dictionary) {  // a dictionary of dictionaries
        field = ArrowField{};
        return true;
    }
    auto value_field = std::make_shared<ArrowField>();
    std::string problem;
    if (!parse_field(values, *value_field, depth + 1, problem)) {
        error = "has dictionary values of the format " + echo(values.format) + ", which " + problem;
        return false;
    }
    if (value_field->type == ArrowTypeId::Other) {
        field = ArrowField{};
        return true;
    }
    field.type = ArrowTypeId::Dictionary;
    field.dictionary = std::move(value_field);
    return true;
}

// The value of the key ARROW:extension:name in a schema's metadata, or
// empty. The metadata carries no size of its own: a count and lengths that
// cannot be right are refused, the rest must be trusted.
bool extension_name(const char* metadata, std::string& name, std::string& error) {
    name.clear();
    if (!metadata) return true;
    auto read_length = [&](int32_t& length) {
        std::memcpy(&length, metadata, 4);
        metadata += 4;
        return length >= 0;
    };
    int32_t pairs = 0;
    if (!read_length(pairs)) {
        error = "has metadata with a negative count of entries";
        return false;
    }
    for (int32_t p = 0; p < pairs; ++p) {
        int32_t key_length = 0, value_length = 0;
        if (!read_length(key_length)) {
            error = "has metadata with a negative key length";
            return false;
        }
        const std::string_view key(metadata, static_cast<size_t>(key_length));
        metadata += key_length;
        if (!read_length(value_length)) {
            error = "has metadata with a negative value length";
            return false;
        }
        if (key == "ARROW:extension:name") name.assign(metadata, static_cast<size_t>(value_length));
        metadata += value_length;
    }
    return true;
}

// The children of a nested field, each parsed as a field of its own. A child
// of a type written empty makes the whole field Other: its text would leave
// that child out without a word.
bool parse_children(const ArrowSchema& schema, ArrowField& field, int depth, std::string& error) {
    const bool one_child = field.type != ArrowTypeId::Struct;
    if (schema.n_children < 0 || (schema.n_children > 0 && !schema.children) ||
        (one_child && schema.n_children != 1)) {
        error = "has no valid list of children for its nested type";
        return false;
    }
    field.children.resize(static_cast<size_t>(schema.n_children));
    for (int64_t k = 0; k < schema.n_children; ++k) {
        std::string problem;
        if (!schema.children[k] || !parse_field(*schema.children[k], field.children[k], depth + 1, problem)) {
            error = "has a child " + std::to_string(k) + " that " + (problem.empty() ? "is missing" : problem);
            return false;
        }
        if (schema.children[k]->name) field.children[k].name = schema.children[k]->name;
        if (field.children[k].type == ArrowTypeId::Other) {
            field = ArrowField{};
            return true;
        }
    }
    if (field.type == ArrowTypeId::Map) {
        const ArrowField& entries = field.children[0];
        if (entries.type != ArrowTypeId::Struct || entries.children.size() != 2) {
            error = "is a map whose entries are not a struct of key and value";
            return false;
        }
    }
    return true;
}

bool is_nested(ArrowTypeId type) {
    return type == ArrowTypeId::List || type == ArrowTypeId::LargeList || type == ArrowTypeId::FixedSizeList ||
           type == ArrowTypeId::Struct || type == ArrowTypeId::Map;
}

// One field with everything under it; `error` says what is wrong with it,
// to follow "field k of the schema".
bool parse_field(const ArrowSchema& schema, ArrowField& field, int depth, std::string& error) {
    if (!schema.format) {
        error = "has no format";
        return false;
    }
    if (depth > kMaxNesting) {
        error = "nests deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    if (schema.dictionary) return parse_dictionary_field(schema, field, depth, error);
    if (!parse_format(schema.format, field)) {
        error = "has the malformed format " + echo(schema.format);
        return false;
    }
    if (is_nested(field.type) && !parse_children(schema, field, depth, error)) return false;
    std::string extension;
    if (!extension_name(schema.metadata, extension, error)) return false;
    if (extension == "arrow.uuid") {
        if (field.type != ArrowTypeId::FixedSizeBinary || field.width != 16) {
            error = "is a UUID stored as " + echo(schema.format) + ", not as 16 fixed bytes (w:16)";
            return false;
        }
        field.type = ArrowTypeId::Uuid;
    }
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
        if (!parse_field(*child, field, 1, problem)) {
            error.message = "field " + std::to_string(k) + " of the schema " + problem;
            fields.clear();
            return false;
        }
        if (child->name) field.name = child->name;
        fields.push_back(std::move(field));
    }
    return true;
}

}  // namespace corvane
