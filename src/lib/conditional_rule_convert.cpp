// conditional_formats entries. Keys are read in a fixed order and the first
// bad value leaves the rule out with a warning; a missing required key raises
// KeyError naming it.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lib/cell_style_convert.h"
#include "lib/convert_value.h"
#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "xml/text.h"

namespace corvane {

namespace {

// Every key a conditional_formats dict may hold, whatever its rule_type.
constexpr std::array<std::string_view, 17> kRuleKeys = {
    "start_row", "start_col", "end_row",   "end_col",   "rule_type", "priority",  "rank",
    "bottom",    "color",     "show_value", "operator", "value",     "value2",    "min_color",
    "mid_color", "max_color", "style",
};

// The rule types, in the order of ConditionalRule::Kind.
constexpr std::array<std::string_view, 4> kRuleTypes = {"cell_value", "color_scale", "data_bar", "top10"};

// The operators, in the order of ComparisonOperator.
constexpr std::array<std::string_view, 8> kOperators = {
    "greater_than",       "less_than", "equal",      "not_equal", "greater_than_or_equal",
    "less_than_or_equal", "between",   "not_between",
};

// The reader of one rule: where it sits, why it was left out.
struct RuleReader {
    PyObject* dict;
    ListItem& item;

    // Value and Absent go on; Refused leaves the rule out with its reason,
    // Failed carries an exception.
    bool usable(Read r, const char* key, std::string_view expected) {
        if (r == Read::Refused) return item.refuse_value(dict, key, key, expected);
        return r != Read::Failed;
    }
    // The same for a key the rule cannot do without: Absent raises KeyError.
    bool take(Read r, const char* key, std::string_view expected) {
        return usable(required(r, key), key, expected);
    }
};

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
    for (size_t i = 0; i < kRuleTypes.size(); ++i)
        if (kRuleTypes[i] == text) return static_cast<ConditionalRule::Kind>(i);
    return std::nullopt;
}

std::optional<ComparisonOperator> comparison_operator(const std::string& text) {
    for (size_t i = 0; i < kOperators.size(); ++i)
        if (kOperators[i] == text) return static_cast<ComparisonOperator>(i);
    return std::nullopt;
}

std::string color_option(const char* key) { return std::string("conditional_formats ") + key; }

// A colour the rule cannot do without: missing raises KeyError, a value that
// is not text leaves the rule out, a text that is no colour raises.
bool read_required_color(RuleReader& r, const char* key, std::string& out) {
    std::optional<std::string> color;
    if (!r.take(read_color(r.dict, key, color_option(key).c_str(), color), key, "a str")) return false;
    out = std::move(*color);
    return true;
}

bool read_top10(RuleReader& r, ConditionalRule& rule) {
    return r.take(read_u32(r.dict, "rank", kMaxRank, rule.rank), "rank", "an int from 0 to 4294967295") &&
           r.usable(read_flag(r.dict, "bottom", rule.bottom), "bottom", "a bool");
}

bool read_data_bar(RuleReader& r, ConditionalRule& rule) {
    return read_required_color(r, "color", rule.color) &&
           r.usable(read_flag(r.dict, "show_value", rule.show_value), "show_value", "a bool");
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

// An operator that is none of the known ones is read as greater_than, and
// the caller told so.
bool read_cell_value(RuleReader& r, ConditionalRule& rule) {
    constexpr std::string_view kBound = "a str or a finite number";
    std::string op;
    if (!r.take(read_text(r.dict, "operator", op), "operator", "a str")) return false;
    const std::optional<ComparisonOperator> known = comparison_operator(op);
    rule.op = known.value_or(ComparisonOperator::GreaterThan);
    if (!known && !r.item.replaced("operator " + echo(op), "greater_than", "not one of " + one_of(kOperators),
                                   closest_name(op, kOperators)))
        return false;
    if (!r.take(read_bound(r.dict, "value", rule.value), "value", kBound)) return false;
    return !rule.has_two_bounds() || r.take(read_bound(r.dict, "value2", rule.value2), "value2", kBound);
}

// A mid colour that is not text counts as absent.
bool read_color_scale(RuleReader& r, ConditionalRule& rule) {
    if (!read_required_color(r, "min_color", rule.min_color) || !read_required_color(r, "max_color", rule.max_color))
        return false;
    const Read mid = read_color(r.dict, "mid_color", color_option("mid_color").c_str(), rule.mid_color);
    if (mid == Read::Refused) return r.item.ignore_value(r.dict, "mid_color", "mid_color", "a str");
    return mid != Read::Failed;
}

bool read_kind_parameters(RuleReader& r, ConditionalRule& rule) {
    switch (rule.kind) {
        case ConditionalRule::Kind::Top10: return read_top10(r, rule);
        case ConditionalRule::Kind::DataBar: return read_data_bar(r, rule);
        case ConditionalRule::Kind::CellValue: return read_cell_value(r, rule);
        case ConditionalRule::Kind::ColorScale: return read_color_scale(r, rule);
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

std::optional<ConditionalRule> convert_conditional_rule(PyObject* dict, ListItem& item) {
    if (!warn_unknown_keys(dict, item.where(), kRuleKeys, "a conditional format")) return std::nullopt;
    RuleReader r{dict, item};
    ConditionalRule rule;
    const std::pair<const char*, uint64_t*> corners[] = {{"start_row", &rule.start_row},
                                                         {"start_col", &rule.start_col},
                                                         {"end_row", &rule.end_row},
                                                         {"end_col", &rule.end_col}};
    for (const auto& [key, field] : corners)
        if (!r.take(read_count(dict, key, *field), key, "a non-negative int")) return std::nullopt;
    std::string rule_type;
    if (!r.take(read_text(dict, "rule_type", rule_type), "rule_type", "a str")) return std::nullopt;
    if (!r.usable(read_u32(dict, "priority", kMaxPriority, rule.priority), "priority",
                  "an int from 0 to 2147483647"))
        return std::nullopt;
    const std::optional<ConditionalRule::Kind> kind = rule_kind(rule_type);
    if (!kind) {
        item.refuse("rule_type is " + echo(rule_type) + ", not one of " + one_of(kRuleTypes),
                    closest_name(rule_type, kRuleTypes));
        return std::nullopt;
    }
    rule.kind = *kind;
    if (!read_kind_parameters(r, rule)) return std::nullopt;

    PyRef style_dict;
    const Read s = read_dict(dict, "style", style_dict);
    if (s == Read::Absent) {
        rule.style = default_rule_style();
        return rule;
    }
    if (!r.usable(s, "style", "a dict")) return std::nullopt;
    std::optional<CellStyleSpec> style =
        convert_style_description(style_dict.get(), "conditional_formats style", item, "style");
    if (!style) return std::nullopt;
    rule.style = std::move(*style);
    return rule;
}

}  // namespace corvane
