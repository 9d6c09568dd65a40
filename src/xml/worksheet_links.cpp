#include "xml/worksheet_links.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "xml/hyperlink_target.h"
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

// One item inside the list's quoted formula text, where a quote is written
// twice to stand for itself.
void list_item(ByteBuffer& out, std::string_view item) {
    size_t start = 0;
    for (size_t q = item.find('"'); q != std::string_view::npos; q = item.find('"', start)) {
        xml_escape(out, item.substr(start, q + 1 - start));
        xml_escape(out, "\"");
        start = q + 1;
    }
    xml_escape(out, item.substr(start));
}

void write_validation_formulas(ByteBuffer& out, const ValidationRule& rule) {
    switch (rule.kind) {
        case ValidationRule::Kind::List:
            out.lit("<formula1>\"");
            for (size_t i = 0; i < rule.items.size(); ++i) {
                if (i > 0) out.push_back(',');
                list_item(out, rule.items[i]);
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
    // Spreadsheet programs show the error box, and so the caller's title and
    // message, only when the rule says so; by default they accept any input.
    if (rule.error_title || rule.error_message) out.lit(" showErrorMessage=\"1\"");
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

// The file format stores a formula without the equals sign that spreadsheet
// programs show before it; callers used to other libraries often give it,
// and a reader would take the stored sign as part of the formula.
std::string_view stored_formula(std::string_view formula) {
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    return formula;
}

// A cached result that reads as a finite decimal number ("-12", "0.5",
// "1e-3") is a number; anything else is a text result, which readers would
// otherwise show as 0. Most results are plain decimals, checked here by
// their digits; only a long one or one with an exponent, which may lie out of
// range, goes through the parser.
bool is_number_text(std::string_view text) {
    const size_t sign = text.starts_with('-') ? 1 : 0;
    const DecimalRun number = decimal_run(text, sign);
    if (number.end == sign) return false;
    if (number.end == text.size() && number.whole <= 300) return true;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    return ec == std::errc() && stop == end && std::isfinite(value);
}

}  // namespace

void write_formula_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const Formula& formula) {
    append_cell_start(out, ref, style);
    if (formula.cached_value && !is_number_text(*formula.cached_value)) out.lit(" t=\"str\"");
    out.lit("><f>");
    xml_escape(out, stored_formula(formula.formula));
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

void write_hyperlinks(ByteBuffer& out, const CellTextList<Hyperlink>& links) {
    if (links.empty()) return;
    out.lit("<hyperlinks>");
    for (size_t i = 0; i < links.size(); ++i) {
        out.lit("<hyperlink ref=\"");
        append_cell_ref(out, links.row_at(i), links.col_at(i));
        if (const std::optional<std::string_view> location = workbook_location(links.text_at(i))) {
            out.lit("\" location=\"");
            append_location(out, *location);
        } else {
            out.lit("\" r:id=\"rId");
            append_uint(out, i + 1);
        }
        out.lit("\"/>");
    }
    out.lit("</hyperlinks>");
}

}  // namespace corvane
