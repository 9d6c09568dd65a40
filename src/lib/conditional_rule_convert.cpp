// conditional_formats entries. Keys are read in a fixed order and the first
// bad value refuses the rule; a missing required key raises KeyError naming it.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "lib/cell_style_convert.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Value and Absent go on; Refused refuses the rule, Failed carries an exception.
bool usable(Read r) { return r == Read::Value || r == Read::Absent; }

// The file format stores a priority as a signed 32-bit integer and a rank
// as an unsigned one.
constexpr int64_t kMaxPriority = INT32_MAX;
constexpr int64_t kMaxRank = UINT32_MAX;

Read read_u32(PyObject* dict, const char* key, int64_t max, uint32_t& out) {
    int64_t n = 0;
    const Read r = read_int(dict, key, 0, max, n);
    if (r == Read::Value) out = static_cast<uint32_t>(n);
    return r;
}

std::optional<ConditionalRule::Kind> rule_kind(const std::string& text) {
    if (text == "cell_value") return ConditionalRule::Kind::CellValue;
    if (text == "color_scale") return ConditionalRule::Kind::ColorScale;
    if (text == "data_bar") return ConditionalRule::Kind::DataBar;
    if (text == "top10") return ConditionalRule::Kind::Top10;
    return std::nullopt;
}

ComparisonOperator comparison_operator(const std::string& text) {
    if (text == "less_than") return ComparisonOperator::LessThan;
    if (text == "equal") return ComparisonOperator::Equal;
    if (text == "not_equal") return ComparisonOperator::NotEqual;
    if (text == "greater_than_or_equal") return ComparisonOperator::GreaterThanOrEqual;
    if (text == "less_than_or_equal") return ComparisonOperator::LessThanOrEqual;
    if (text == "between") return ComparisonOperator::Between;
    if (text == "not_between") return ComparisonOperator::NotBetween;
    return ComparisonOperator::GreaterThan;
}

std::string color_option(const char* key) { return std::string("conditional_formats ") + key; }

// A colour the rule cannot do without: missing raises KeyError, a value that
// is not text refuses the rule, a text that is no colour raises.
bool read_required_color(PyObject* dict, const char* key, std::string& out) {
    std::optional<std::string> color;
    if (required(read_color(dict, key, color_option(key).c_str(), color), key) != Read::Value)
        return false;
    out = std::move(*color);
    return true;
}

bool read_top10(PyObject* dict, ConditionalRule& rule) {
    return required(read_u32(dict, "rank", kMaxRank, rule.rank), "rank") == Read::Value &&
           usable(read_flag(dict, "bottom", rule.bottom));
}

bool read_data_bar(PyObject* dict, ConditionalRule& rule) {
    return read_required_color(dict, "color", rule.color) &&
           usable(read_flag(dict, "show_value", rule.show_value));
}

// A bound as the file stores it: a formula or constant given as text, or a
// number given as one (a bool is no number here, nor a NaN or infinity).
Read read_bound(PyObject* dict, const char* key, std::string& out) {
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    if (failed) return Read::Failed;
    if (!value) return Read::Absent;
    PyObject* v = value.get();
    // A text that does not convert (a lone surrogate) refuses the rule like a wrong type.
    const auto converted = [](bool ok) { return ok ? Read::Value : clear_refusal() ? Read::Refused : Read::Failed; };
    if (PyUnicode_Check(v)) return converted(to_text(v, out));
    if (PyBool_Check(v)) return Read::Refused;
    if (PyFloat_Check(v)) {
        const double x = PyFloat_AS_DOUBLE(v);
        if (!std::isfinite(x)) return Read::Refused;
        out = numeric_cell_text(x);
        return Read::Value;
    }
    if (!PyLong_Check(v)) return Read::Refused;
    PyRef digits = PyRef::steal(PyObject_Str(v));
    return converted(digits && to_text(digits.get(), out));
}

bool read_cell_value(PyObject* dict, ConditionalRule& rule) {
    std::string op;
    if (required(read_text(dict, "operator", op), "operator") != Read::Value) return false;
    rule.op = comparison_operator(op);
    if (required(read_bound(dict, "value", rule.value), "value") != Read::Value) return false;
    return !rule.has_two_bounds() || required(read_bound(dict, "value2", rule.value2), "value2") == Read::Value;
}

// A mid colour that is not text (None included) counts as absent.
bool read_color_scale(PyObject* dict, ConditionalRule& rule) {
    return read_required_color(dict, "min_color", rule.min_color) &&
           read_required_color(dict, "max_color", rule.max_color) &&
           read_color(dict, "mid_color", color_option("mid_color").c_str(), rule.mid_color) !=
               Read::Failed;
}

bool read_kind_parameters(PyObject* dict, ConditionalRule& rule) {
    switch (rule.kind) {
        case ConditionalRule::Kind::Top10: return read_top10(dict, rule);
        case ConditionalRule::Kind::DataBar: return read_data_bar(dict, rule);
        case ConditionalRule::Kind::CellValue: return read_cell_value(dict, rule);
        case ConditionalRule::Kind::ColorScale: return read_color_scale(dict, rule);
    }
    return false;
}

// A highlight that stands out without any style from the caller.
CellStyleSpec default_rule_style() {
    FontSpec font;
    font.bold = true;
    font.color = "FFFF0000";
    CellStyleSpec style;
    style.font = std::move(font);
    return style;
}

}  // namespace

std::optional<ConditionalRule> convert_conditional_rule(PyObject* dict) {
    ConditionalRule rule;
    const std::pair<const char*, uint64_t*> corners[] = {{"start_row", &rule.start_row},
                                                         {"start_col", &rule.start_col},
                                                         {"end_row", &rule.end_row},
                                                         {"end_col", &rule.end_col}};
    for (const auto& [key, field] : corners)
        if (required(read_count(dict, key, *field), key) != Read::Value) return std::nullopt;
    std::string rule_type;
    if (required(read_text(dict, "rule_type", rule_type), "rule_type") != Read::Value)
        return std::nullopt;
    if (!usable(read_u32(dict, "priority", kMaxPriority, rule.priority))) return std::nullopt;
    const std::optional<ConditionalRule::Kind> kind = rule_kind(rule_type);
    if (!kind) return std::nullopt;
    rule.kind = *kind;
    if (!read_kind_parameters(dict, rule)) return std::nullopt;

    PyRef style_dict;
    const Read s = read_dict(dict, "style", style_dict);
    if (s == Read::Absent) {
        rule.style = default_rule_style();
        return rule;
    }
    if (s != Read::Value) return std::nullopt;
    std::optional<CellStyleSpec> style =
        convert_style_description(style_dict.get(), "conditional_formats style");
    if (!style) return std::nullopt;
    rule.style = std::move(*style);
    return rule;
}

}  // namespace corvane
