#pragma once
// Arrow data imported through the C interfaces: an owned, validated view that
// the writers read directly, without copying the buffers.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "c_abi.h"

namespace corvane {

enum class ArrowTypeId : uint8_t {
    Boolean,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float16,
    Float32,
    Float64,
    Date32,
    Date64,
    Timestamp,
    Time32,
    Time64,
    Utf8,
    LargeUtf8,
    Utf8View,  // strings as 16-byte views (what polars hands out)
    Duration,
    Decimal32,
    Decimal64,
    Decimal128,
    Decimal256,
    Binary,
    LargeBinary,
    BinaryView,       // bytes as 16-byte views, laid out as Utf8View
    FixedSizeBinary,  // `width` bytes per value
    Uuid,             // the arrow.uuid extension: FixedSizeBinary of 16 bytes
    IntervalMonths,        // int32 months
    IntervalDayTime,       // int32 days, int32 milliseconds
    IntervalMonthDayNano,  // int32 months, int32 days, int64 nanoseconds
    List,           // int32 offsets into one child
    LargeList,      // int64 offsets into one child
    FixedSizeList,  // `width` elements of one child per value
    Struct,         // one child per field
    Map,            // int32 offsets into one child: a struct of key and value
    Dictionary,  // integer indices into a dictionary array of one of the types above
    Null,   // every value null, with no validity buffer to say so
    Other,  // every type written as an empty cell (union, run-end encoded, list view)
};

enum class TimeUnit : uint8_t { Second, Milli, Micro, Nano };

struct ArrowField {
    std::string name;
    ArrowTypeId type = ArrowTypeId::Other;
    TimeUnit unit = TimeUnit::Second;  // Timestamp, Time32, Time64, Duration
    std::string timezone;              // Timestamp only; may be empty
    int32_t precision = 0;             // Decimal*: digits the type declares
    int32_t scale = 0;                 // Decimal*: the value is the integer times 10^-scale
    // Dictionary: the integer type of the indices and the field of the values
    // (never itself a dictionary).
    ArrowTypeId index_type = ArrowTypeId::Other;
    std::shared_ptr<const ArrowField> dictionary = nullptr;
    int32_t width = 0;                 // FixedSizeBinary: bytes; FixedSizeList: elements
    std::vector<ArrowField> children = {};  // List, LargeList, FixedSizeList, Map: one; Struct: its fields

    // The type whose rule writes a value of this field.
    ArrowTypeId value_type() const { return dictionary ? dictionary->type : type; }
    const ArrowField& value_field() const { return dictionary ? *dictionary : *this; }
};

// One column of one batch. Pointers are already advanced past the array and
// struct offsets for fixed-width values and string offsets; bit-packed buffers
// (validity, boolean values) keep a bit offset instead. A column fills one
// cache line: the writers look one up for every cell.
struct alignas(64) ArrowColumn {
    ArrowTypeId type = ArrowTypeId::Other;
    TimeUnit unit = TimeUnit::Second;
    ArrowTypeId index_type = ArrowTypeId::Other;  // Dictionary: values holds these indices
    int32_t scale = 0;             // Decimal*
    int32_t width = 0;             // FixedSizeBinary, FixedSizeList
    int64_t length = 0;            // rows of this batch
    const uint8_t* validity = nullptr;  // nullptr: no nulls
    int64_t validity_bit_offset = 0;
    const void* values = nullptr;  // fixed-width values, boolean bits, or string or list offsets
    int64_t values_bit_offset = 0; // Boolean only
    // One of three, by type, in one place so that a column fits its line.
    union {
        const char* data = nullptr;           // Utf8, LargeUtf8, Binary, LargeBinary: the bytes the offsets index into
        const char* const* view_buffers;      // Utf8View, BinaryView: the variadic data buffers
        // Nested types: one column per child of the field, owned by the
        // batch. A list's child holds exactly the elements its rows' offsets
        // span, the first of them at position 0.
        const ArrowColumn* children;
        // Dictionary: the values the indices name, every index checked to lie
        // inside it; owned by the batch.
        const ArrowColumn* dictionary;
    };

    bool is_null(int64_t i) const {
        if (!validity) return false;
        int64_t b = i + validity_bit_offset;
        return ((validity[b >> 3] >> (b & 7)) & 1) == 0;
    }
};

static_assert(sizeof(ArrowColumn) == 64);

// Row i of a Utf8View or BinaryView column: up to 12 bytes stand inline in the view, longer
// strings in one of the data buffers (checked on import).
inline std::string_view view_string_at(const ArrowColumn& c, int64_t i) {
    const char* view = static_cast<const char*>(c.values) + 16 * i;
    int32_t length;
    std::memcpy(&length, view, 4);
    if (length <= 12) return {view + 4, static_cast<size_t>(length)};
    int32_t buffer, offset;
    std::memcpy(&buffer, view + 8, 4);
    std::memcpy(&offset, view + 12, 4);
    return {c.view_buffers[buffer] + offset, static_cast<size_t>(length)};
}

// Row i of a text or binary column (Utf8, LargeUtf8, Utf8View and their
// binary kin); empty for any other.
inline std::string_view text_at(const ArrowColumn& c, int64_t i) {
    switch (c.type) {
        case ArrowTypeId::Utf8:
        case ArrowTypeId::Binary: {
            const auto* offsets = static_cast<const int32_t*>(c.values);
            return {c.data + offsets[i], static_cast<size_t>(offsets[i + 1] - offsets[i])};
        }
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::LargeBinary: {
            const auto* offsets = static_cast<const int64_t*>(c.values);
            return {c.data + offsets[i], static_cast<size_t>(offsets[i + 1] - offsets[i])};
        }
        case ArrowTypeId::Utf8View:
        case ArrowTypeId::BinaryView: return view_string_at(c, i);
        case ArrowTypeId::FixedSizeBinary:
        case ArrowTypeId::Uuid:
            return {static_cast<const char*>(c.values) + static_cast<int64_t>(c.width) * i,
                    static_cast<size_t>(c.width)};
        default: return {};
    }
}

// Row i of a Dictionary column: the position of its value in the dictionary.
inline int64_t dictionary_index(const ArrowColumn& c, int64_t i) {
    switch (c.index_type) {
        case ArrowTypeId::Int8: return static_cast<const int8_t*>(c.values)[i];
        case ArrowTypeId::UInt8: return static_cast<const uint8_t*>(c.values)[i];
        case ArrowTypeId::Int16: return static_cast<const int16_t*>(c.values)[i];
        case ArrowTypeId::UInt16: return static_cast<const uint16_t*>(c.values)[i];
        case ArrowTypeId::Int32: return static_cast<const int32_t*>(c.values)[i];
        case ArrowTypeId::UInt32: return static_cast<const uint32_t*>(c.values)[i];
        case ArrowTypeId::Int64: return static_cast<const int64_t*>(c.values)[i];
        case ArrowTypeId::UInt64: return static_cast<int64_t>(static_cast<const uint64_t*>(c.values)[i]);
        default: return 0;
    }
}

// Owns one imported ArrowArray and calls its release callback exactly once.
class ImportedArray {
public:
    explicit ImportedArray(ArrowArray&& moved);  // takes ownership; marks `moved` released
    ImportedArray(const ImportedArray&) = delete;
    ImportedArray& operator=(const ImportedArray&) = delete;
    ~ImportedArray();
    const ArrowArray& get() const { return array_; }

private:
    ArrowArray array_;
};

// Owns one imported ArrowSchema and calls its release callback exactly once.
class ImportedSchema {
public:
    explicit ImportedSchema(ArrowSchema&& moved);
    ImportedSchema(const ImportedSchema&) = delete;
    ImportedSchema& operator=(const ImportedSchema&) = delete;
    ~ImportedSchema();
    const ArrowSchema& get() const { return schema_; }

private:
    ArrowSchema schema_;
};

struct RecordBatch {
    int64_t num_rows = 0;
    std::vector<ArrowColumn> columns;  // one per schema field, same order
    std::shared_ptr<ImportedArray> owner;
    std::vector<std::shared_ptr<const ArrowColumn>> dictionaries;  // of the Dictionary columns
    std::vector<std::shared_ptr<const std::vector<ArrowColumn>>> children;  // of the nested columns
};

// A sheet's data: the schema read once, then every batch in stream order.
struct ArrowTable {
    std::vector<ArrowField> fields;
    std::vector<RecordBatch> batches;

    uint64_t total_rows() const {
        uint64_t n = 0;
        for (const auto& b : batches) n += static_cast<uint64_t>(b.num_rows);
        return n;
    }
};

// Failure of an import step; `message` is a plain description.
struct ImportError {
    std::string message;
};

// Reads the fields of a struct schema (the top-level schema of a batch or stream).
// Returns false with `error` set when the schema is malformed.
bool import_schema_fields(const ArrowSchema& schema, std::vector<ArrowField>& fields,
                          ImportError& error);

// Validates a struct array against the fields and wraps it as a batch; takes
// ownership of `array` whatever the outcome (released on failure).
bool import_struct_batch(ArrowArray&& array, const std::vector<ArrowField>& fields,
                         RecordBatch& batch, ImportError& error);

// A batch of no rows whose columns match `fields`: what a stream that ends
// before its first batch gives, since its schema still names the columns.
RecordBatch record_batch_without_rows(const std::vector<ArrowField>& fields);

// Reads a whole stream: schema, then every batch until the end; a stream
// without a batch gives one batch of no rows. Takes ownership
// of `stream` and releases it. When the stream itself reports a failure (from
// get_schema or get_next) `stream_error` is set and `error.message` carries the
// stream's own error text; otherwise a failure is a malformed schema or batch.
bool import_stream(ArrowArrayStream&& stream, ArrowTable& table, ImportError& error,
                   bool& stream_error);

}  // namespace corvane
