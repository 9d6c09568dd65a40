/*
 * Turns a list of conditional rules into worksheet XML, wrapping each rule in an element of its
 * own that carries its cell range. The loop in write_conditional_formatting opens the element,
 * looks up the differential format, lets cf_rule pick a writer by kind, and closes the element.
 * Cell-value and top-10 rules use that format; colour scales and data bars take their colours from
 * the rule itself, so an entry for them goes unused. Text goes straight into the buffer, so the
 * calls must run in output order.
 */
#include "xml/worksheet_conditional.h"

#include <optional>
#include <string_view>

#include "xml/text.h"

namespace corvane {

namespace {

std::string_view operator_name(ComparisonOperator op) {
    switch (op) {
        case ComparisonOperator::GreaterThan: return "greaterThan";
        case ComparisonOperator::LessThan: return "lessThan";
        case ComparisonOperator::Equal: return "equal";
        case ComparisonOperator::NotEqual: return "notEqual";
        case ComparisonOperator::GreaterThanOrEqual: return "greaterThanOrEqual";
        case ComparisonOperator::LessThanOrEqual: return "lessThanOrEqual";
        case ComparisonOperator::Between: return "between";
        case ComparisonOperator::NotBetween: return "notBetween";
    }
    // Reached only when op holds a value outside the enumerators above; the attribute still gets a
    // valid name then.
    return "greaterThan";
}

void quoted_uint(ByteBuffer& out, uint64_t v) {
    out.push_back('"');
    append_uint(out, v);
    out.push_back('"');
}

// ' dxfId="{}"' for a rule that has a differential format.
void dxf_id_attribute(ByteBuffer& out, std::optional<uint32_t> dxf) {
    // Presence is tested, not the value: format 0 is written as id 0, while nullopt leaves the
    // attribute out.
    if (!dxf) return;
    out.lit(" dxfId=");
    quoted_uint(out, *dxf);
}

void priority_attribute(ByteBuffer& out, const ConditionalRule& rule) {
    out.lit(" priority=");
    quoted_uint(out, rule.priority);
}

void color_element(ByteBuffer& out, std::string_view rgb) {
    out.lit("<color rgb=\"");
    xml_escape(out, rgb);
    out.lit("\"/>");
}

// Rows count from 1 and columns from 0, so rows 2 to 10 of column 1 give B2:B10.
void conditional_formatting_start(ByteBuffer& out, const ConditionalRule& rule) {
    out.lit("<conditionalFormatting sqref=\"");
    append_cell_ref(out, rule.start_row, rule.start_col);
    out.push_back(':');
    append_cell_ref(out, rule.end_row, rule.end_col);
    out.lit("\">");
}

// The value is a formula or constant as the file stores it; "between" and
// "not between" take the lower bound, then the upper.
void cell_is_rule(ByteBuffer& out, const ConditionalRule& rule, std::optional<uint32_t> dxf) {
    out.lit("<cfRule type=\"cellIs\"");
    dxf_id_attribute(out, dxf);
    out.lit(" operator=\"");
    out.append(operator_name(rule.op));
    out.push_back('"');
    priority_attribute(out, rule);
    out.lit("><formula>");
    xml_escape(out, rule.value);
    // Closes the first formula and opens the second; the literal after the branch then closes
    // whichever one is open.
    if (rule.has_two_bounds()) {
        out.lit("</formula><formula>");
        xml_escape(out, rule.value2);
    }
    out.lit("</formula></cfRule>");
}

void top10_rule(ByteBuffer& out, const ConditionalRule& rule, std::optional<uint32_t> dxf) {
    out.lit("<cfRule type=\"top10\"");
    dxf_id_attribute(out, dxf);
    priority_attribute(out, rule);
    out.lit(" rank=");
    quoted_uint(out, rule.rank);
    if (rule.bottom) out.lit(" bottom=\"1\"");
    out.lit("/>");
}

void color_scale_rule(ByteBuffer& out, const ConditionalRule& rule) {
    out.lit("<cfRule type=\"colorScale\"");
    priority_attribute(out, rule);
    out.lit("><colorScale><cfvo type=\"min\"/>");
    // Thresholds and colours are matched by position, so the middle threshold and the middle
    // colour hang on the same test: two of each, or three of each.
    if (rule.mid_color) out.lit("<cfvo type=\"percentile\" val=\"50\"/>");
    out.lit("<cfvo type=\"max\"/>");
    color_element(out, rule.min_color);
    if (rule.mid_color) color_element(out, *rule.mid_color);
    color_element(out, rule.max_color);
    out.lit("</colorScale></cfRule>");
}

void data_bar_rule(ByteBuffer& out, const ConditionalRule& rule) {
    out.lit("<cfRule type=\"dataBar\"");
    priority_attribute(out, rule);
    // The cfRule start tag is still open here, so both branches begin by closing it.
    if (rule.show_value)
        out.lit("><dataBar>");
    else
        out.lit("><dataBar showValue=\"0\">");
    out.lit("<cfvo type=\"min\"/><cfvo type=\"max\"/>");
    color_element(out, rule.color);
    out.lit("</dataBar></cfRule>");
}

void cf_rule(ByteBuffer& out, const ConditionalRule& rule, std::optional<uint32_t> dxf) {
    switch (rule.kind) {
        case ConditionalRule::Kind::CellValue: cell_is_rule(out, rule, dxf); return;
        case ConditionalRule::Kind::Top10: top10_rule(out, rule, dxf); return;
        case ConditionalRule::Kind::ColorScale: color_scale_rule(out, rule); return;
        case ConditionalRule::Kind::DataBar: data_bar_rule(out, rule); return;
    }
}

std::optional<uint32_t> dxf_of(const ConditionalDxfMap& dxfs, size_t position) {
    auto it = dxfs.find(position);
    if (it == dxfs.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void write_conditional_formatting(ByteBuffer& out, const std::vector<ConditionalRule>& rules,
                                  const ConditionalDxfMap& dxfs) {
    for (size_t p = 0; p < rules.size(); ++p) {
        conditional_formatting_start(out, rules[p]);
        // The key is the position in the full list: reordering or dropping rules without rekeying
        // dxfs would give them each other's formats.
        cf_rule(out, rules[p], dxf_of(dxfs, p));
        out.lit("</conditionalFormatting>");
    }
}

}  // namespace corvane
