#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "xml/text.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

namespace {

// A required key: Value goes on; Absent raises KeyError naming the key;
// Refused drops the rule silently; Failed carries its exception.
bool take(Read r, const char* key) { return required(r, key) == Read::Value; }

std::optional<ValidationRule::Kind> validation_kind(const std::string& type) {
    if (type == "list") return ValidationRule::Kind::List;
    if (type == "whole_number") return ValidationRule::Kind::WholeNumber;
    if (type == "decimal") return ValidationRule::Kind::Decimal;
    if (type == "text_length") return ValidationRule::Kind::TextLength;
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
bool read_parameters(PyObject* dict, ValidationRule& rule) {
    switch (rule.kind) {
        case ValidationRule::Kind::List:
            return take(read_text_list(dict, "items", rule.items), "items");
        case ValidationRule::Kind::WholeNumber:
            return take(read_int(dict, "min", INT64_MIN, INT64_MAX, rule.whole_min), "min") &&
                   take(read_int(dict, "max", INT64_MIN, INT64_MAX, rule.whole_max), "max");
        case ValidationRule::Kind::Decimal:
            // A bound of NaN or infinity has no formula text a spreadsheet
            // program reads, so such a rule is refused like any other bad value.
            return take(read_number(dict, "min", rule.decimal_min), "min") &&
                   take(read_number(dict, "max", rule.decimal_max), "max") &&
                   std::isfinite(rule.decimal_min) && std::isfinite(rule.decimal_max);
        case ValidationRule::Kind::TextLength:
            return take(read_count(dict, "min", rule.length_min), "min") &&
                   take(read_count(dict, "max", rule.length_max), "max");
    }
    return false;
}

}  // namespace

std::optional<ValidationRule> convert_validation_rule(PyObject* dict) {
    ValidationRule rule;
    if (!take(read_count(dict, "start_row", rule.start_row), "start_row") ||
        !take(read_count(dict, "start_col", rule.start_col), "start_col") ||
        !take(read_count(dict, "end_row", rule.end_row), "end_row") ||
        !take(read_count(dict, "end_col", rule.end_col), "end_col")) {
        return std::nullopt;
    }
    std::string type;
    if (!take(read_text(dict, "type", type), "type")) return std::nullopt;
    const std::optional<ValidationRule::Kind> kind = validation_kind(type);
    if (!kind) return std::nullopt;
    rule.kind = *kind;
    if (!read_parameters(dict, rule)) return std::nullopt;
    if (rule.kind == ValidationRule::Kind::List) {
        // The list is stored as one text with commas between the items, so an
        // item's own comma would split it in two.
        for (const std::string& item : rule.items) {
            if (item.find(',') == std::string::npos) continue;
            raise_validation_error("The data_validations list item '" + item +
                                   "' holds a comma, which spreadsheet programs read as the end of "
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
    if (dropdown == Read::Refused || dropdown == Read::Failed) return std::nullopt;
    // Titles that are not text (None included) are simply left out.
    if (read_text(dict, "error_title", rule.error_title) == Read::Failed ||
        read_text(dict, "error_message", rule.error_message) == Read::Failed) {
        return std::nullopt;
    }
    return rule;
}

}  // namespace corvane
