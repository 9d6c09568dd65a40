#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"

namespace corvane {

namespace {

// A required key: Value goes on; Absent raises KeyError naming the key;
// Refused drops the table silently; Failed carries its exception.
bool take(Read r, const char* key) { return required(r, key) == Read::Value; }

// An optional key whose wrong type drops the table.
bool optional_ok(Read r) { return r == Read::Value || r == Read::Absent; }

// end_row and end_col: an absent, non-integer or negative value means "not
// given": 0 for end_row, whose rows start at 1; no value for end_col, whose
// 0 is column A.
bool read_end(PyObject* dict, const char* key, uint64_t& out) {
    const Read r = read_count(dict, key, out);
    if (r == Read::Failed) return false;
    if (r != Read::Value) out = 0;
    return true;
}

bool read_end(PyObject* dict, const char* key, std::optional<uint64_t>& out) {
    uint64_t value = 0;
    const Read r = read_count(dict, key, value);
    if (r == Read::Failed) return false;
    if (r == Read::Value) out = value;
    return true;
}

}  // namespace

std::optional<TableSpec> convert_table_spec(PyObject* dict) {
    TableSpec table;
    if (!take(read_text(dict, "name", table.name), "name") ||
        !take(read_count(dict, "start_row", table.start_row), "start_row") ||
        !take(read_count(dict, "start_col", table.start_col), "start_col") ||
        !read_end(dict, "end_row", table.end_row) || !read_end(dict, "end_col", table.end_col)) {
        return std::nullopt;
    }
    table.display_name = table.name;
    if (read_text(dict, "display_name", table.display_name) == Read::Failed ||
        read_text(dict, "style", table.style) == Read::Failed) {
        return std::nullopt;
    }
    if (!optional_ok(read_flag(dict, "show_first_column", table.show_first_column)) ||
        !optional_ok(read_flag(dict, "show_last_column", table.show_last_column)) ||
        !optional_ok(read_flag(dict, "show_row_stripes", table.show_row_stripes)) ||
        !optional_ok(read_flag(dict, "show_column_stripes", table.show_column_stripes))) {
        return std::nullopt;
    }
    return table;
}

}  // namespace corvane
