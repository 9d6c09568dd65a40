// Turns one imported struct array into a RecordBatch. The C interfaces carry no
// buffer sizes, so everything that can be checked from the struct fields and the
// offsets themselves is checked here, before the writers read a single value:
// the writers run without the interpreter lock and trust what they are given.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "arrow/record_batch.h"
#include "core/caller_text.h"

namespace corvane {
namespace {

bool fail(ImportError& error, std::string message) {
    error.message = std::move(message);
    return false;
}

std::string column_label(size_t k, const ArrowField& field) {
    return "column " + std::to_string(k) + " (" + echo(field.name) + ")";
}

// Bytes per value of the fixed-width types; 0 for the others.
int64_t value_width(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Int8:
        case ArrowTypeId::UInt8: return 1;
        case ArrowTypeId::Int16:
        case ArrowTypeId::UInt16:
        case ArrowTypeId::Float16: return 2;
        case ArrowTypeId::Int32:
        case ArrowTypeId::UInt32:
        case ArrowTypeId::Float32:
        case ArrowTypeId::Date32:
        case ArrowTypeId::Time32: return 4;
        case ArrowTypeId::Int64:
        case ArrowTypeId::UInt64:
        case ArrowTypeId::Float64:
        case ArrowTypeId::Date64:
        case ArrowTypeId::Timestamp:
        case ArrowTypeId::Time64:
        case ArrowTypeId::Duration: return 8;
        case ArrowTypeId::Decimal32: return 4;
        case ArrowTypeId::Decimal64: return 8;
        case ArrowTypeId::Decimal128: return 16;
        case ArrowTypeId::Decimal256: return 32;
        case ArrowTypeId::IntervalMonths: return 4;
        case ArrowTypeId::IntervalDayTime: return 8;
        case ArrowTypeId::IntervalMonthDayNano: return 16;
        default: return 0;
    }
}

// A column of the field's type, before any buffer is pointed at.
ArrowColumn column_of_type(const ArrowField& field) {
    ArrowColumn column;
    column.type = field.type;
    column.unit = field.unit;
    column.scale = field.scale;
    column.index_type = field.index_type;
    column.width = field.width;
    return column;
}

int64_t buffers_required(ArrowTypeId type) {
    switch (type) {
        case ArrowTypeId::Utf8View:
        case ArrowTypeId::BinaryView: return 3;  // at least: validity, views, buffer sizes
        case ArrowTypeId::Utf8:
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::Binary:
        case ArrowTypeId::LargeBinary: return 3;
        case ArrowTypeId::FixedSizeList:
        case ArrowTypeId::Struct: return 1;  // validity; the values are the children's
        default: return 2;  // validity and values (bits for Boolean, offsets for lists)
    }
}

bool checked_add(int64_t a, int64_t b, int64_t& sum) {
    return !__builtin_add_overflow(a, b, &sum);
}

// The fields every array carries, whatever its type. `what` names it in messages.
bool check_array_fields(const ArrowArray& a, const std::string& what, ImportError& error) {
    if (!a.release) return fail(error, what + " has already been released");
    if (a.length < 0) return fail(error, what + " has a negative length");
    if (a.offset < 0) return fail(error, what + " has a negative offset");
    if (a.null_count < -1) return fail(error, what + " has an invalid null count");
    if (a.null_count > a.length) return fail(error, what + " has more nulls than rows");
    if (a.n_buffers < 0 || (a.n_buffers > 0 && !a.buffers))
        return fail(error, what + " has no valid list of buffers");
    if (a.n_children < 0 || (a.n_children > 0 && !a.children))
        return fail(error, what + " has no valid list of children");
    int64_t end = 0;
    if (!checked_add(a.offset, a.length, end)) return fail(error, what + ": offset + length overflows");
    return true;
}

bool any_bit_unset(const uint8_t* bits, int64_t offset, int64_t length) {
    for (int64_t i = offset; i < offset + length; ++i) {
        if (((bits[i >> 3] >> (i & 7)) & 1) == 0) return true;
    }
    return false;
}

// Reads the `rows + 1` offsets of the batch's window: they must start at or
// above zero and never decrease. A missing data buffer is one of size zero,
// the one data size the interface tells: every offset must then be zero.
template <class Offset>
bool check_string_offsets(const Offset* offsets, int64_t rows, const char* data,
                          const std::string& what, ImportError& error) {
    if (offsets[0] < 0) return fail(error, what + " has a negative string offset");
    for (int64_t i = 0; i < rows; ++i) {
        if (offsets[i + 1] < offsets[i])
            return fail(error, what + " has decreasing string offsets at row " + std::to_string(i));
    }
    if (!data && offsets[rows] != 0) {
        return fail(error, what + (offsets[rows] > offsets[0]
                                       ? " references string bytes but has no data buffer"
                                       : " has string offsets past its empty data buffer"));
    }
    return true;
}

// Every non-null view of the window must stay inside its data buffer, whose
// size the producer states in the last buffer of the array.
bool check_string_views(const ArrowArray& child, int64_t base, int64_t rows, const ArrowColumn& column,
                        const std::string& what, ImportError& error) {
    const int64_t data_buffers = child.n_buffers - 3;
    const auto* sizes = static_cast<const int64_t*>(child.buffers[child.n_buffers - 1]);
    if (data_buffers > 0 && !sizes) return fail(error, what + " has no buffer sizes");
    const char* views = static_cast<const char*>(child.buffers[1]) + 16 * base;
    for (int64_t i = 0; i < rows; ++i) {
        if (column.is_null(i)) continue;
        const char* view = views + 16 * i;
        int32_t length, buffer, offset;
        std::memcpy(&length, view, 4);
        if (length < 0) return fail(error, what + " has a negative string length at row " + std::to_string(i));
        if (length <= 12) continue;
        std::memcpy(&buffer, view + 8, 4);
        std::memcpy(&offset, view + 12, 4);
        if (buffer < 0 || buffer >= data_buffers || offset < 0 || !child.buffers[2 + buffer] ||
            static_cast<int64_t>(offset) + length > sizes[buffer])
            return fail(error, what + " has a string view outside its data at row " + std::to_string(i));
    }
    return true;
}

// Something to point string views at when a producer leaves out the data
// buffer of a column whose strings are all empty.
constexpr char kNoBytes[1] = {0};

// Checks the window of `rows` elements starting at element `base` of
// `array` for the field's type and fills `column` with pointers into it.
// `array.length` has already been checked to cover the window.
// A dictionary column's values go into `dictionaries`, which owns them.
// The columns a batch owns besides its own: dictionaries and the children
// of nested columns.
struct Dictionaries {
    std::vector<std::shared_ptr<const ArrowColumn>> dictionaries;
    std::vector<std::shared_ptr<const std::vector<ArrowColumn>>> children;
};

bool import_values(const ArrowArray& array, int64_t base, int64_t rows, const ArrowField& field,
                   const std::string& what, ArrowColumn& column, Dictionaries& dictionaries,
                   ImportError& error);

// Every non-null index of the window must name an element of the dictionary.
bool check_dictionary_indices(const ArrowColumn& column, int64_t rows, int64_t dictionary_length,
                              const std::string& what, ImportError& error) {
    for (int64_t i = 0; i < rows; ++i) {
        if (column.is_null(i)) continue;
        const int64_t index = dictionary_index(column, i);
        if (index < 0 || index >= dictionary_length)
            return fail(error, what + " has the dictionary index " + std::to_string(index) + " at row " +
                                   std::to_string(i) + ", outside its dictionary of " +
                                   std::to_string(dictionary_length) + " values");
    }
    return true;
}

// The dictionary is an array of its own, checked whole like any column, then
// every index of the window against its length.
bool import_dictionary(const ArrowArray& array, int64_t rows, const ArrowField& field,
                       const std::string& what, ArrowColumn& column, Dictionaries& dictionaries,
                       ImportError& error) {
    const ArrowArray* values = array.dictionary;
    const std::string values_what = what + ": its dictionary";
    if (!values) return fail(error, what + " is dictionary-encoded but has no dictionary");
    if (!check_array_fields(*values, values_what, error)) return false;
    auto dictionary = std::make_shared<ArrowColumn>();
    if (!import_values(*values, values->offset, values->length, *field.dictionary, values_what,
                       *dictionary, dictionaries, error))
        return false;
    if (!check_dictionary_indices(column, rows, values->length, what, error)) return false;
    column.dictionary = dictionary.get();
    dictionaries.dictionaries.push_back(std::move(dictionary));
    return true;
}

// Element `first` of `parent` and the `rows` after it, as a child column:
// the element lies at first + the child's own offset in its buffers.
bool import_child(const ArrowArray& parent, int64_t k, int64_t first, int64_t rows, const ArrowField& field,
                  const std::string& what, ArrowColumn& column, Dictionaries& dictionaries, ImportError& error) {
    const std::string child_what = what + ": its child " + std::to_string(k);
    const ArrowArray* child = parent.children[k];
    if (!child) return fail(error, child_what + " is missing");
    if (!check_array_fields(*child, child_what, error)) return false;
    int64_t end = 0, base = 0;
    if (!checked_add(first, rows, end) || !checked_add(first, child->offset, base))
        return fail(error, child_what + ": offsets overflow");
    if (child->length < end)
        return fail(error, child_what + " has " + std::to_string(child->length) + " elements, its parent needs " +
                               std::to_string(end));
    return import_values(*child, base, rows, field, child_what, column, dictionaries, error);
}

// The child columns of a nested column, owned by the batch.
std::vector<ArrowColumn>& new_children(ArrowColumn& column, size_t count, Dictionaries& dictionaries) {
    auto children = std::make_shared<std::vector<ArrowColumn>>(count);
    column.children = children->data();
    dictionaries.children.push_back(children);
    return *children;
}

// A list or map column: the offsets of the window must never decrease, and
// the one child covers exactly the elements they span.
template <class Offset>
bool import_list(const ArrowArray& array, const Offset* offsets, int64_t rows, const ArrowField& field,
                 const std::string& what, ArrowColumn& column, Dictionaries& dictionaries, ImportError& error) {
    if (array.n_children != 1) return fail(error, what + " has " + std::to_string(array.n_children) + " children, a list has 1");
    if (offsets[0] < 0) return fail(error, what + " has a negative list offset");
    for (int64_t i = 0; i < rows; ++i)
        if (offsets[i + 1] < offsets[i])
            return fail(error, what + " has decreasing list offsets at row " + std::to_string(i));
    column.values = offsets;
    std::vector<ArrowColumn>& children = new_children(column, 1, dictionaries);
    const auto first = static_cast<int64_t>(offsets[0]);
    return import_child(array, 0, first, static_cast<int64_t>(offsets[rows]) - first, field.children[0], what,
                        children[0], dictionaries, error);
}

// A struct or fixed-size list column: every child holds `per_row` elements
// per row of the window, from the element of the window's first row.
bool import_children(const ArrowArray& array, int64_t base, int64_t rows, int64_t per_row, const ArrowField& field,
                     const std::string& what, ArrowColumn& column, Dictionaries& dictionaries, ImportError& error) {
    const auto count = static_cast<int64_t>(field.children.size());
    if (array.n_children != count)
        return fail(error, what + " has " + std::to_string(array.n_children) + " children, its type has " +
                               std::to_string(count));
    int64_t first = 0, elements = 0;
    // The array's own offset applies to its children as well: element `base`
    // of its buffers is element `base` of each child, past the child's offset.
    if (__builtin_mul_overflow(base, per_row, &first) ||
        __builtin_mul_overflow(rows, per_row, &elements))
        return fail(error, what + ": offsets overflow");
    std::vector<ArrowColumn>& children = new_children(column, static_cast<size_t>(count), dictionaries);
    for (int64_t k = 0; k < count; ++k)
        if (!import_child(array, k, first, elements, field.children[static_cast<size_t>(k)], what,
                          children[static_cast<size_t>(k)], dictionaries, error))
            return false;
    return true;
}

bool import_values(const ArrowArray& array, int64_t base, int64_t rows, const ArrowField& field,
                   const std::string& what, ArrowColumn& column, Dictionaries& dictionaries,
                   ImportError& error) {
    column = column_of_type(field);
    column.length = rows;
    // Written empty, never read; a null array has no buffers at all.
    if (field.type == ArrowTypeId::Other || field.type == ArrowTypeId::Null) return true;

    int64_t base_end = 0;
    if (!checked_add(base, rows, base_end)) return fail(error, what + ": offsets overflow");

    const int64_t want = buffers_required(field.type);
    const bool views = field.type == ArrowTypeId::Utf8View || field.type == ArrowTypeId::BinaryView;
    if (views ? array.n_buffers < want : array.n_buffers != want)
        return fail(error, what + " has " + std::to_string(array.n_buffers) + " buffers, its type needs " +
                               std::to_string(want));

    const auto* validity = static_cast<const uint8_t*>(array.buffers[0]);
    const void* values = want >= 2 ? array.buffers[1] : nullptr;
    const char* data = want == 3 && !views ? static_cast<const char*>(array.buffers[2]) : nullptr;

    if (rows == 0) {  // nothing will be read: buffers may be absent
        if (field.type == ArrowTypeId::Dictionary) {
            auto empty = std::make_shared<ArrowColumn>();
            empty->type = field.dictionary->type;
            column.dictionary = empty.get();
            dictionaries.dictionaries.push_back(std::move(empty));
        }
        return true;
    }

    if (array.null_count != 0) {
        if (validity) {
            column.validity = validity;
            column.validity_bit_offset = base;
        } else if (array.null_count > 0) {
            return fail(error, what + " has nulls but no validity buffer");
        }
    }
    // A fixed size of nothing reads no bytes; its producer may leave them out.
    const bool reads_values = want >= 2 && !(field.type == ArrowTypeId::FixedSizeBinary && field.width == 0);
    if (reads_values && !values) return fail(error, what + " has no values buffer");

    switch (field.type) {
        case ArrowTypeId::Boolean:
            column.values = values;
            column.values_bit_offset = base;
            return true;
        case ArrowTypeId::Utf8:
        case ArrowTypeId::Binary: {
            if (base_end > INT64_MAX / 4) return fail(error, what + ": offsets overflow");
            const auto* offsets = static_cast<const int32_t*>(values) + base;
            if (!check_string_offsets(offsets, rows, data, what, error)) return false;
            column.values = offsets;
            column.data = data ? data : kNoBytes;
            return true;
        }
        case ArrowTypeId::LargeUtf8:
        case ArrowTypeId::LargeBinary: {
            if (base_end > INT64_MAX / 8) return fail(error, what + ": offsets overflow");
            const auto* offsets = static_cast<const int64_t*>(values) + base;
            if (!check_string_offsets(offsets, rows, data, what, error)) return false;
            column.values = offsets;
            column.data = data ? data : kNoBytes;
            return true;
        }
        case ArrowTypeId::Utf8View:
        case ArrowTypeId::BinaryView: {
            if (base_end > INT64_MAX / 16) return fail(error, what + ": offsets overflow");
            if (!check_string_views(array, base, rows, column, what, error)) return false;
            column.values = static_cast<const char*>(values) + 16 * base;
            column.view_buffers = reinterpret_cast<const char* const*>(array.buffers + 2);
            return true;
        }
        case ArrowTypeId::Dictionary: {
            const int64_t width = value_width(field.index_type);
            if (base_end > INT64_MAX / width) return fail(error, what + ": offsets overflow");
            column.values = static_cast<const uint8_t*>(values) + base * width;
            return import_dictionary(array, rows, field, what, column, dictionaries, error);
        }
        case ArrowTypeId::FixedSizeBinary:
        case ArrowTypeId::Uuid: {
            const int64_t width = field.width;
            if (width > 0 && base_end > INT64_MAX / width) return fail(error, what + ": offsets overflow");
            column.values = static_cast<const uint8_t*>(values) + base * width;
            return true;
        }
        case ArrowTypeId::List:
        case ArrowTypeId::Map:
            if (base_end > INT64_MAX / 4) return fail(error, what + ": offsets overflow");
            return import_list(array, static_cast<const int32_t*>(values) + base, rows, field, what, column,
                               dictionaries, error);
        case ArrowTypeId::LargeList:
            if (base_end > INT64_MAX / 8) return fail(error, what + ": offsets overflow");
            return import_list(array, static_cast<const int64_t*>(values) + base, rows, field, what, column,
                               dictionaries, error);
        case ArrowTypeId::FixedSizeList:
            return import_children(array, base, rows, field.width, field, what, column, dictionaries, error);
        case ArrowTypeId::Struct:
            return import_children(array, base, rows, 1, field, what, column, dictionaries, error);
        default: {
            const int64_t width = value_width(field.type);
            if (base_end > INT64_MAX / width) return fail(error, what + ": offsets overflow");
            column.values = static_cast<const uint8_t*>(values) + base * width;
            return true;
        }
    }
}

bool import_column(const ArrowArray& parent, const ArrowArray* child, const ArrowField& field,
                   const std::string& what, ArrowColumn& column, Dictionaries& dictionaries,
                   ImportError& error) {
    if (!child) return fail(error, what + " is missing from the array");
    if (!check_array_fields(*child, what, error)) return false;

    int64_t needed = 0;
    checked_add(parent.offset, parent.length, needed);  // checked with the parent
    if (child->length < needed)
        return fail(error, what + " has " + std::to_string(child->length) + " rows, the struct needs " +
                               std::to_string(needed));

    // Row i of the batch is element base + i of the child's buffers.
    int64_t base = 0;
    if (!checked_add(parent.offset, child->offset, base)) return fail(error, what + ": offsets overflow");
    return import_values(*child, base, parent.length, field, what, column, dictionaries, error);
}

// A sheet row cannot stand for a null struct, so nulls at the top are refused
// rather than silently written as the children's values.
bool check_top_level(const ArrowArray& array, size_t field_count, ImportError& error) {
    const std::string what = "the struct array";
    if (!check_array_fields(array, what, error)) return false;
    if (array.n_buffers != 1)
        return fail(error, what + " has " + std::to_string(array.n_buffers) + " buffers, a struct has 1");
    if (array.n_children != static_cast<int64_t>(field_count))
        return fail(error, what + " has " + std::to_string(array.n_children) + " columns, the schema has " +
                               std::to_string(field_count) + " fields");
    if (array.null_count > 0) return fail(error, what + " has null rows");
    const auto* validity = static_cast<const uint8_t*>(array.buffers[0]);
    if (array.null_count == -1 && validity && any_bit_unset(validity, array.offset, array.length))
        return fail(error, what + " has null rows");
    return true;
}

}  // namespace

bool import_struct_batch(ArrowArray&& array, const std::vector<ArrowField>& fields,
                         RecordBatch& batch, ImportError& error) {
    if (!array.release) return fail(error, "the struct array has already been released");
    auto owner = std::make_shared<ImportedArray>(std::move(array));
    const ArrowArray& a = owner->get();
    if (!check_top_level(a, fields.size(), error)) return false;

    std::vector<ArrowColumn> columns(fields.size());
    Dictionaries dictionaries;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (!import_column(a, a.children[k], fields[k], column_label(k, fields[k]), columns[k], dictionaries,
                           error))
            return false;
    }
    batch.num_rows = a.length;
    batch.columns = std::move(columns);
    batch.owner = std::move(owner);
    batch.dictionaries = std::move(dictionaries.dictionaries);
    batch.children = std::move(dictionaries.children);
    return true;
}

namespace {

// What every column of no rows points at: readers that look at a first
// offset or at a buffer before counting rows find zeros, not null.
alignas(16) constexpr uint8_t kNoValues[32] = {};

ArrowColumn column_without_rows(const ArrowField& field) {
    ArrowColumn column = column_of_type(field);
    column.values = kNoValues;
    column.data = reinterpret_cast<const char*>(kNoValues);
    return column;
}

}  // namespace

RecordBatch record_batch_without_rows(const std::vector<ArrowField>& fields) {
    RecordBatch batch;
    batch.columns.reserve(fields.size());
    for (const ArrowField& field : fields) {
        ArrowColumn column = column_without_rows(field);
        if (field.dictionary) {
            auto values = std::make_shared<ArrowColumn>(column_without_rows(*field.dictionary));
            column.dictionary = values.get();
            batch.dictionaries.push_back(std::move(values));
        }
        batch.columns.push_back(column);
    }
    return batch;
}

}  // namespace corvane
