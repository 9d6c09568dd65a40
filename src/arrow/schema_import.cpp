// Reads the top-level struct schema into plain fields. Only the types that the
// worksheet writer turns into values get their own id; everything else, and any
// dictionary-encoded field, becomes Other and is never read.

#include <string_view>

#include "arrow/record_batch.h"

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

// Binary ("z", "Z") and all other formats fall through to Other on purpose.
ArrowField parse_format(std::string_view format) {
    ArrowField field;
    for (const auto& f : kSimpleFormats) {
        if (format == f.format) {
            field.type = f.type;
            field.unit = f.unit;
            return field;
        }
    }
    for (const auto& t : kTimestampPrefixes) {
        if (format.starts_with(t.prefix)) {
            field.type = ArrowTypeId::Timestamp;
            field.unit = t.unit;
            field.timezone = std::string(format.substr(t.prefix.size()));
            return field;
        }
    }
    return field;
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
        error.message = "the schema is not a struct schema (format '" +
                        std::string(schema.format ? schema.format : "") + "')";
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
        ArrowField field = child->dictionary ? ArrowField{} : parse_format(child->format);
        if (child->name) field.name = child->name;
        fields.push_back(std::move(field));
    }
    return true;
}

}  // namespace corvane
