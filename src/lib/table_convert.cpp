#include <array>
#include <string_view>

#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"

namespace corvane {

namespace {

// Every key a table dict may hold.
constexpr std::array<std::string_view, 11> kTableKeys = {
    "name",  "start_row",         "start_col",        "end_row",          "end_col",            "display_name",
    "style", "show_first_column", "show_last_column", "show_row_stripes", "show_column_stripes",
};

// A required key: Value goes on; Absent raises KeyError naming the key;
// Refused leaves the table out; Failed carries its exception.
bool take(Read r, PyObject* dict, const char* key, std::string_view expected, ListItem& item) {
    if (r == Read::Refused) return item.refuse_value(dict, key, key, expected);
    return required(r, key) == Read::Value;
}

// An optional flag whose wrong type leaves the table out.
bool optional_flag(PyObject* dict, const char* key, bool& out, ListItem& item) {
    const Read r = read_flag(dict, key, out);
    if (r == Read::Refused) return item.refuse_value(dict, key, key, "a bool");
    return r != Read::Failed;
}

// end_row and end_col: an absent, non-integer or negative value means "not
// given": 0 for end_row, whose rows start at 1; no value for end_col, whose
// 0 is column A.
template <class End>
bool read_end(PyObject* dict, const char* key, End& out, ListItem& item) {
    uint64_t value = 0;
    const Read r = read_count(dict, key, value);
    if (r == Read::Failed) return false;
    if (r == Read::Value) {
        out = value;
        return true;
    }
    out = End{};
    return r == Read::Absent || item.ignore_value(dict, key, key, "a non-negative int");
}

// display_name and style keep their defaults when not text.
bool read_optional_text(PyObject* dict, const char* key, std::string& out, ListItem& item) {
    const Read r = read_text(dict, key, out);
    if (r == Read::Refused) return item.ignore_value(dict, key, key, "a str");
    return r != Read::Failed;
}

}  // namespace

std::optional<TableSpec> convert_table_spec(PyObject* dict, ListItem& item) {
    if (!warn_unknown_keys(dict, item.where(), kTableKeys, "a table")) return std::nullopt;
    TableSpec table;
    if (!take(read_text(dict, "name", table.name), dict, "name", "a str", item) ||
        !take(read_count(dict, "start_row", table.start_row), dict, "start_row", "a non-negative int", item) ||
        !take(read_count(dict, "start_col", table.start_col), dict, "start_col", "a non-negative int", item) ||
        !read_end(dict, "end_row", table.end_row, item) || !read_end(dict, "end_col", table.end_col, item)) {
        return std::nullopt;
    }
    table.display_name = table.name;
    if (!read_optional_text(dict, "display_name", table.display_name, item) ||
        !read_optional_text(dict, "style", table.style, item)) {
        return std::nullopt;
    }
    if (!optional_flag(dict, "show_first_column", table.show_first_column, item) ||
        !optional_flag(dict, "show_last_column", table.show_last_column, item) ||
        !optional_flag(dict, "show_row_stripes", table.show_row_stripes, item) ||
        !optional_flag(dict, "show_column_stripes", table.show_column_stripes, item)) {
        return std::nullopt;
    }
    return table;
}

}  // namespace corvane
