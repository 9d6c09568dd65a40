#include "xml/worksheet_links.h"

#include "xml/style_registry.h"
#include "xml/text.h"
#include "xml/worksheet_rows.h"

namespace corvane {

namespace {

void append_range_ref(ByteBuffer& out, uint64_t start_row, uint64_t start_col, uint64_t end_row,
                      uint64_t end_col) {
    append_cell_ref(out, start_row, start_col);
    out.push_back(':');
    append_cell_ref(out, end_row, end_col);
}

void write_validation_kind(ByteBuffer& out, const ValidationRule& rule) {
    switch (rule.kind) {
        case ValidationRule::Kind::List:
            // The file format's flag hides the drop-down when set.
            out.lit("type=\"list\" showDropDown=\"");
            out.push_back(rule.show_dropdown ? '0' : '1');
            out.push_back('"');
            break;
        case ValidationRule::Kind::WholeNumber:
            out.lit("type=\"whole\" operator=\"between\"");
            break;
        case ValidationRule::Kind::Decimal:
            out.lit("type=\"decimal\" operator=\"between\"");
            break;
        case ValidationRule::Kind::TextLength:
            out.lit("type=\"textLength\" operator=\"between\"");
            break;
    }
}

void write_validation_formulas(ByteBuffer& out, const ValidationRule& rule) {
    switch (rule.kind) {
        case ValidationRule::Kind::List:
            out.lit("<formula1>\"");
            for (size_t i = 0; i < rule.items.size(); ++i) {
                if (i > 0) out.push_back(',');
                xml_escape(out, rule.items[i]);
            }
            out.lit("\"</formula1>");
            break;
        case ValidationRule::Kind::WholeNumber:
            out.lit("<formula1>");
            append_int(out, rule.whole_min);
            out.lit("</formula1><formula2>");
            append_int(out, rule.whole_max);
            out.lit("</formula2>");
            break;
        case ValidationRule::Kind::Decimal:
            out.lit("<formula1>");
            float_text(out, rule.decimal_min);
            out.lit("</formula1><formula2>");
            float_text(out, rule.decimal_max);
            out.lit("</formula2>");
            break;
        case ValidationRule::Kind::TextLength:
            out.lit("<formula1>");
            append_uint(out, rule.length_min);
            out.lit("</formula1><formula2>");
            append_uint(out, rule.length_max);
            out.lit("</formula2>");
            break;
    }
}

void write_data_validation(ByteBuffer& out, const ValidationRule& rule) {
    out.lit("<dataValidation sqref=\"");
    append_range_ref(out, rule.start_row, rule.start_col, rule.end_row, rule.end_col);
    out.lit("\" ");
    write_validation_kind(out, rule);
    if (rule.error_title) {
        out.lit(" errorTitle=\"");
        xml_escape(out, *rule.error_title);
        out.push_back('"');
    }
    if (rule.error_message) {
        out.lit(" error=\"");
        xml_escape(out, *rule.error_message);
        out.push_back('"');
    }
    out.push_back('>');
    write_validation_formulas(out, rule);
    out.lit("</dataValidation>");
}

}  // namespace

CellLinks index_cell_links(const SheetOptions& options) {
    CellLinks links;
    for (const Formula& f : options.formulas) links.formulas[CellKey{f.row, f.col}] = &f;
    for (const Hyperlink& h : options.hyperlinks) links.hyperlinks[CellKey{h.row, h.col}] = &h;
    return links;
}

void write_formula_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const Formula& formula) {
    append_cell_start(out, ref, style);
    out.lit("><f>");
    xml_escape(out, formula.formula);
    out.lit("</f>");
    if (formula.cached_value) {
        out.lit("<v>");
        xml_escape(out, *formula.cached_value);
        out.lit("</v>");
    }
    out.lit("</c>");
}

void write_hyperlink_cell(ByteBuffer& out, std::string_view ref, const Hyperlink& link) {
    append_cell_start(out, ref, kXfHyperlink);
    append_inline_string_rest(out, link.display_text ? *link.display_text : link.url);
}

void write_data_validations(ByteBuffer& out, const std::vector<ValidationRule>& rules) {
    if (rules.empty()) return;
    out.lit("<dataValidations count=\"");
    append_uint(out, rules.size());
    out.lit("\">");
    for (const ValidationRule& rule : rules) write_data_validation(out, rule);
    out.lit("</dataValidations>");
}

void write_hyperlinks(ByteBuffer& out, const std::vector<Hyperlink>& links) {
    if (links.empty()) return;
    out.lit("<hyperlinks>");
    for (size_t i = 0; i < links.size(); ++i) {
        out.lit("<hyperlink ref=\"");
        append_cell_ref(out, links[i].row, links[i].col);
        out.lit("\" r:id=\"rId");
        append_uint(out, i + 1);
        out.lit("\"/>");
    }
    out.lit("</hyperlinks>");
}

}  // namespace corvane
