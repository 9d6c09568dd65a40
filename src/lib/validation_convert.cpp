#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "lib/left_out_warning.h"
#include "xml/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

// Every key a validation dict may hold.
constexpr std::array<std::string_view, 11> kValidationKeys = {
    "start_row", "start_col", "end_row",       "end_col",     "type",          "items",
    "min",       "max",       "show_dropdown", "error_title", "error_message",
};

// The types, in the order of ValidationRule::Kind.
constexpr std::array<std::string_view, 4> kValidationTypes = {"list", "whole_number", "decimal", "text_length"};

constexpr std::string_view kCount = "a non-negative int";

// A required key: Value goes on; Absent raises KeyError naming the key;
// Refused leaves the rule out with its reason; Failed carries its exception.
class Taker {
public:
    Taker(PyObject* dict, ListItem& item) : dict_(dict), item_(item) {}
    bool operator()(Read r, const char* key, std::string_view expected) {
        if (r == Read::Refused) return item_.refuse_value(dict_, key, key, expected);
        return required(r, key) == Read::Value;
    }

private:
    PyObject* dict_;
    ListItem& item_;
};

std::optional<ValidationRule::Kind> validation_kind(const std::string& type) {
    for (size_t i = 0; i < kValidationTypes.size(); ++i)
        if (kValidationTypes[i] == type) return static_cast<ValidationRule::Kind>(i);
    return std::nullopt;
}

// Spreadsheet programs take a list written into the rule itself only up to
// this many characters, items and the commas between them, and treat a
// longer one as damage to the file.
constexpr size_t kMaxListLength = 255;

size_t list_length(const std::vector<std::string>& items) {
    size_t length = items.empty() ? 0 : items.size() - 1;
    for (const std::string& item : items) length += cell_text_length(item);
    return length;
}

// The parameters of the kind: the list's items, or "min" then "max" in the
// kind's own number type.
bool read_parameters(PyObject* dict, ValidationRule& rule, ListItem& item) {
    Taker take(dict, item);
    constexpr std::string_view kInt = "an int that fits 64 bits";
    switch (rule.kind) {
        case ValidationRule::Kind::List:
            return take(read_text_list(dict, "items", rule.items), "items", "a list of str");
        case ValidationRule::Kind::WholeNumber:
            return take(read_int(dict, "min", INT64_MIN, INT64_MAX, rule.whole_min), "min", kInt) &&
                   take(read_int(dict, "max", INT64_MIN, INT64_MAX, rule.whole_max), "max", kInt);
        case ValidationRule::Kind::Decimal:
            // Bounds that are not finite reach the sheet checks, which refuse them.
            return take(read_number(dict, "min", rule.decimal_min), "min", "a number") &&
                   take(read_number(dict, "max", rule.decimal_max), "max", "a number");
        case ValidationRule::Kind::TextLength:
            return take(read_count(dict, "min", rule.length_min), "min", kCount) &&
                   take(read_count(dict, "max", rule.length_max), "max", kCount);
    }
    return false;
}

// The title or message of the error box. A value that is not a text is left
// out, as before, but said, unless it is None, which means none.
bool read_box_text(PyObject* dict, const char* key, std::optional<std::string>& out) {
    const Read r = read_text(dict, key, out);
    if (r == Read::Failed) return false;
    if (r != Read::Refused) return true;
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    if (failed) return false;
    if (!value || value.get() == Py_None) return true;
    const std::string type = Py_TYPE(value.get())->tp_name;
    return warn_left_out("data_validations", key, "a value of type '" + type + "' is not a text");
}

}  // namespace

std::optional<ValidationRule> convert_validation_rule(PyObject* dict, ListItem& item) {
    if (!warn_unknown_keys(dict, item.where(), kValidationKeys, "a validation")) return std::nullopt;
    Taker take(dict, item);
    ValidationRule rule;
    if (!take(read_count(dict, "start_row", rule.start_row), "start_row", kCount) ||
        !take(read_count(dict, "start_col", rule.start_col), "start_col", kCount) ||
        !take(read_count(dict, "end_row", rule.end_row), "end_row", kCount) ||
        !take(read_count(dict, "end_col", rule.end_col), "end_col", kCount)) {
        return std::nullopt;
    }
    std::string type;
    if (!take(read_text(dict, "type", type), "type", "a str")) return std::nullopt;
    const std::optional<ValidationRule::Kind> kind = validation_kind(type);
    if (!kind) {
        item.refuse("type is " + echo(type) + ", not one of " + one_of(kValidationTypes),
                    closest_name(type, kValidationTypes));
        return std::nullopt;
    }
    rule.kind = *kind;
    if (!read_parameters(dict, rule, item)) return std::nullopt;
    if (rule.kind == ValidationRule::Kind::List) {
        // The list is stored as one text with commas between the items, so an
        // item's own comma would split it in two.
        for (const std::string& text : rule.items) {
            if (text.find(',') == std::string::npos) continue;
            raise_validation_error("The data_validations list item " + echo(text) +
                                   " holds a comma, which spreadsheet programs read as the end of "
                                   "an item; put such items in cells and list the range instead");
            return std::nullopt;
        }
    }
    if (rule.kind == ValidationRule::Kind::List && list_length(rule.items) > kMaxListLength) {
        raise_validation_error("A data_validations list of " + std::to_string(list_length(rule.items)) +
                               " characters (its items and the commas between them); spreadsheet "
                               "programs take at most " + std::to_string(kMaxListLength));
        return std::nullopt;
    }
    const Read dropdown = read_flag(dict, "show_dropdown", rule.show_dropdown);
    if (dropdown == Read::Refused) item.refuse_value(dict, "show_dropdown", "show_dropdown", "a bool");
    if (dropdown == Read::Refused || dropdown == Read::Failed) return std::nullopt;
    if (!read_box_text(dict, "error_title", rule.error_title) ||
        !read_box_text(dict, "error_message", rule.error_message)) {
        return std::nullopt;
    }
    return rule;
}

}  // namespace corvane
