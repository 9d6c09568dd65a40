// xl/styles.xml: every element below the root in the order the style-sheet
// schema requires (numFmts, fonts, fills, borders, cellStyleXfs, cellXfs,
// cellStyles, dxfs). Each list element sits on its own line, which keeps the
// part readable when a workbook has to be inspected by hand.

#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>
#include <variant>

#include "xml/number_format.h"
#include "xml/ooxml_names.h"
#include "xml/style_registry.h"
#include "xml/text.h"

namespace corvane {

namespace {

struct DeclaredFormat {
    uint32_t id;
    std::string_view code;  // as the attribute text, entities included
};

constexpr DeclaredFormat kDeclaredFormats[] = {
    {164, "yyyy-mm-dd hh:mm:ss"},
    {165, "0"},
    {166, "0.00"},
    {167, "0.0000"},
    {168, "$#,##0.00"},
    {169, "$#,##0"},
    {170, "hh:mm:ss"},
    {171, "_(* #,##0.00_);_(* (#,##0.00);_(* &quot;-&quot;??_);_(@_)"},
    {172, "_(* #,##0_);_(* (#,##0);_(* &quot;-&quot;_);_(@_)"},
    {173, "#,##0"},
    {174, "0%"},
    {175, "0.00E+00"},
    {176, "# ?/?"},
    {177, "# ?\?/?\?"},
};

std::string_view border_style_name(BorderStyle s) {
    switch (s) {
        case BorderStyle::Thin: return "thin";
        case BorderStyle::Medium: return "medium";
        case BorderStyle::Thick: return "thick";
        case BorderStyle::Double: return "double";
        case BorderStyle::Dotted: return "dotted";
        case BorderStyle::Dashed: return "dashed";
    }
    return "thin";
}

std::string_view horizontal_name(HorizontalAlign h) {
    switch (h) {
        case HorizontalAlign::Left: return "left";
        case HorizontalAlign::Center: return "center";
        case HorizontalAlign::Right: return "right";
        case HorizontalAlign::Justify: return "justify";
    }
    return "left";
}

std::string_view vertical_name(VerticalAlign v) {
    switch (v) {
        case VerticalAlign::Top: return "top";
        case VerticalAlign::Center: return "center";
        case VerticalAlign::Bottom: return "bottom";
    }
    return "top";
}

// `<name rgb="value"/>` for colour elements (color, fgColor, bgColor).
void rgb_element(ByteBuffer& out, std::string_view name, std::string_view value) {
    out.push_back('<');
    out.append(name);
    out.lit(" rgb=\"");
    xml_escape(out, value);
    out.lit("\"/>");
}

void count_start(ByteBuffer& out, std::string_view name, size_t count) {
    out.push_back('<');
    out.append(name);
    out.lit(" count=\"");
    append_uint(out, count);
    out.lit("\">\n");
}

void end_tag_line(ByteBuffer& out, std::string_view name) {
    out.lit("</");
    out.append(name);
    out.lit(">\n");
}

void declaration(ByteBuffer& out) {
    out.lit(ooxml::kXmlDeclaration);
    out.push_back('\n');
}

void style_sheet_start(ByteBuffer& out) {
    out.lit("<styleSheet xmlns=\"");
    out.lit(ooxml::kNsMain);
    out.lit("\">\n");
}

void style_sheet_end(ByteBuffer& out) { out.lit("</styleSheet>"); }

// --- numFmts ---------------------------------------------------------------

void num_fmt_start(ByteBuffer& out, uint32_t id) {
    out.lit("  <numFmt numFmtId=\"");
    append_uint(out, id);
    out.lit("\" formatCode=\"");
}

void num_fmts(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "numFmts", std::size(kDeclaredFormats) + registry.custom_num_fmts.size());
    for (const auto& f : kDeclaredFormats) {
        num_fmt_start(out, f.id);
        out.append(f.code);
        out.lit("\"/>\n");
    }
    for (const auto& f : registry.custom_num_fmts) {
        num_fmt_start(out, f.id);
        xml_escape(out, f.code);
        out.lit("\"/>\n");
    }
    end_tag_line(out, "numFmts");
}

// --- fonts -----------------------------------------------------------------

void font_flags(ByteBuffer& out, const FontSpec& font) {
    if (font.bold) out.lit("<b/>");
    if (font.italic) out.lit("<i/>");
    if (font.underline) out.lit("<u/>");
}

// Shortest text that reads back to the same size, so 11 stays "11".
void font_size(ByteBuffer& out, double size) {
    char buf[kNumberTextMax];
    auto r = std::to_chars(buf, buf + sizeof buf, size);
    out.lit("<sz val=\"");
    out.append(buf, static_cast<size_t>(r.ptr - buf));
    out.lit("\"/>");
}

void font_name(ByteBuffer& out, std::string_view name) {
    out.lit("<name val=\"");
    xml_escape(out, name);
    out.lit("\"/>");
}

void font_family(ByteBuffer& out, uint8_t family) {
    out.lit("<family val=\"");
    append_uint(out, family);
    out.lit("\"/>");
}

void font(ByteBuffer& out, const FontSpec& f) {
    out.lit("  <font>");
    font_flags(out, f);
    if (f.size) font_size(out, *f.size);
    if (f.color) rgb_element(out, "color", *f.color);
    if (f.name) font_name(out, *f.name);
    if (f.family) font_family(out, *f.family);
    out.lit("</font>\n");
}

void fonts(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "fonts", registry.fonts.size());
    for (const auto& f : registry.fonts) font(out, f);
    end_tag_line(out, "fonts");
}

// --- fills -----------------------------------------------------------------

// The colour a solid fill shows: its foreground, or the only colour given.
const std::optional<std::string>& solid_color(const FillSpec& f) { return f.fg_color ? f.fg_color : f.bg_color; }

// A solid cell fill paints its foreground colour; the background of a
// pattern shows only between the pattern's dots, so a lone background
// colour is moved to the foreground to be seen.
void pattern_fill(ByteBuffer& out, const FillSpec& f) {
    switch (f.pattern) {
        case PatternType::None:
            out.lit("<patternFill patternType=\"none\"/>");
            return;
        case PatternType::Gray125:
            out.lit("<patternFill patternType=\"gray125\"/>");
            return;
        case PatternType::Solid:
            out.lit("<patternFill patternType=\"solid\">");
            if (const auto& color = solid_color(f)) rgb_element(out, "fgColor", *color);
            if (f.fg_color && f.bg_color) rgb_element(out, "bgColor", *f.bg_color);
            out.lit("</patternFill>");
            return;
    }
}

void fill(ByteBuffer& out, const FillSpec& f) {
    out.lit("  <fill>");
    pattern_fill(out, f);
    out.lit("</fill>\n");
}

void fills(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "fills", registry.fills.size());
    for (const auto& f : registry.fills) fill(out, f);
    end_tag_line(out, "fills");
}

// --- borders ---------------------------------------------------------------

void border_side(ByteBuffer& out, std::string_view name, const std::optional<BorderSide>& side) {
    out.push_back('<');
    out.append(name);
    if (!side) {
        out.lit("/>");
        return;
    }
    out.lit(" style=\"");
    out.append(border_style_name(side->style));
    out.lit("\">");
    if (side->color) rgb_element(out, "color", *side->color);
    out.lit("</");
    out.append(name);
    out.push_back('>');
}

void border_sides(ByteBuffer& out, const BorderSpec& b) {
    border_side(out, "left", b.left);
    border_side(out, "right", b.right);
    border_side(out, "top", b.top);
    border_side(out, "bottom", b.bottom);
}

void border(ByteBuffer& out, const BorderSpec& b) {
    out.lit("  <border>");
    border_sides(out, b);
    out.lit("<diagonal/></border>\n");
}

void borders(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "borders", registry.borders.size());
    for (const auto& b : registry.borders) border(out, b);
    end_tag_line(out, "borders");
}

// --- cellStyleXfs, cellXfs, cellStyles -------------------------------------

void cell_style_xfs(ByteBuffer& out) {
    count_start(out, "cellStyleXfs", 1);
    out.lit("  <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>\n");
    end_tag_line(out, "cellStyleXfs");
}

void alignment_position(ByteBuffer& out, const AlignmentSpec& a) {
    if (a.horizontal) {
        out.lit(" horizontal=\"");
        out.append(horizontal_name(*a.horizontal));
        out.push_back('"');
    }
    if (a.vertical) {
        out.lit(" vertical=\"");
        out.append(vertical_name(*a.vertical));
        out.push_back('"');
    }
}

void cell_alignment(ByteBuffer& out, const AlignmentSpec& a) {
    out.lit("<alignment");
    alignment_position(out, a);
    if (a.wrap_text) out.lit(" wrapText=\"1\"");
    if (a.text_rotation) {
        out.lit(" textRotation=\"");
        append_int(out, *a.text_rotation);
        out.push_back('"');
    }
    out.lit("/>");
}

void xf_id_attribute(ByteBuffer& out, std::string_view name, uint32_t id) {
    out.push_back(' ');
    out.append(name);
    out.lit("=\"");
    append_uint(out, id);
    out.push_back('"');
}

void cell_xf(ByteBuffer& out, const CellXf& xf) {
    out.lit("  <xf");
    xf_id_attribute(out, "numFmtId", xf.num_fmt_id);
    xf_id_attribute(out, "fontId", xf.font_id);
    xf_id_attribute(out, "fillId", xf.fill_id);
    xf_id_attribute(out, "borderId", xf.border_id);
    if (xf.font_id != 0) out.lit(" applyFont=\"1\"");
    if (xf.fill_id != 0) out.lit(" applyFill=\"1\"");
    if (xf.num_fmt_id != 0) out.lit(" applyNumberFormat=\"1\"");
    if (!xf.alignment) {
        out.lit("/>\n");
        return;
    }
    out.lit(" applyAlignment=\"1\">");
    cell_alignment(out, *xf.alignment);
    out.lit("</xf>\n");
}

void cell_xfs(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "cellXfs", registry.cell_xfs.size());
    for (const auto& xf : registry.cell_xfs) cell_xf(out, xf);
    end_tag_line(out, "cellXfs");
}

void cell_styles(ByteBuffer& out) {
    count_start(out, "cellStyles", 1);
    out.lit("  <cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>\n");
    end_tag_line(out, "cellStyles");
}

// --- dxfs ------------------------------------------------------------------
// A differential format overrides only what it names, so size, font name,
// wrapping and rotation are left to the cell's own format.

void dxf_font(ByteBuffer& out, const FontSpec& f) {
    out.lit("<font>");
    font_flags(out, f);
    if (f.color) rgb_element(out, "color", *f.color);
    out.lit("</font>");
}

// Readers take a highlight's number format from its code, not from the id
// (an empty code reads as General), so the code is always written out. A
// custom code carries the id the registry gave it when its rule's style was
// registered; one never registered (no pipeline does that) keeps id 0.
void dxf_num_fmt(ByteBuffer& out, const NumberFormat& nf, const StyleRegistry& registry) {
    uint32_t id = 0;
    std::string_view code;
    if (const auto* named = std::get_if<NamedFormat>(&nf)) {
        id = named_format_id(*named);
        code = named_format_code(*named);
    } else {
        code = std::get<CustomFormat>(nf).code;
        id = custom_num_fmt_id(registry, std::get<CustomFormat>(nf).code).value_or(0);
    }
    out.lit("<numFmt numFmtId=\"");
    append_uint(out, id);
    out.lit("\" formatCode=\"");
    xml_escape(out, code);
    out.lit("\"/>");
}

// Always solid, whatever pattern was asked for: a conditional highlight is a
// plain colour. Readers paint a highlight's solid fill with its background
// colour, the reverse of a cell's, so the colour a cell would show goes
// there; the foreground carries it too for readers that take that one.
void dxf_fill(ByteBuffer& out, const FillSpec& f) {
    out.lit("<fill><patternFill patternType=\"solid\">");
    if (const auto& color = solid_color(f)) {
        rgb_element(out, "fgColor", *color);
        rgb_element(out, "bgColor", *color);
    }
    out.lit("</patternFill></fill>");
}

void dxf_alignment(ByteBuffer& out, const AlignmentSpec& a) {
    out.lit("<alignment");
    alignment_position(out, a);
    out.lit("/>");
}

void dxf_border(ByteBuffer& out, const BorderSpec& b) {
    out.lit("<border>");
    border_sides(out, b);
    out.lit("</border>");
}

void dxf(ByteBuffer& out, const CellStyleSpec& s, const StyleRegistry& registry) {
    out.lit("  <dxf>");
    if (s.font) dxf_font(out, *s.font);
    if (s.number_format) dxf_num_fmt(out, *s.number_format, registry);
    if (s.fill) dxf_fill(out, *s.fill);
    if (s.alignment) dxf_alignment(out, *s.alignment);
    if (s.border) dxf_border(out, *s.border);
    out.lit("</dxf>\n");
}

void dxfs(ByteBuffer& out, const StyleRegistry& registry) {
    count_start(out, "dxfs", registry.dxfs.size());
    for (const auto& d : registry.dxfs) dxf(out, d, registry);
    end_tag_line(out, "dxfs");
}

}  // namespace

ByteBuffer write_styles_xml(const StyleRegistry& registry) {
    ByteBuffer out(2000 + 200 * registry.fonts.size() + 100 * registry.custom_num_fmts.size());
    declaration(out);
    style_sheet_start(out);
    num_fmts(out, registry);
    fonts(out, registry);
    fills(out, registry);
    borders(out, registry);
    cell_style_xfs(out);
    cell_xfs(out, registry);
    cell_styles(out);
    dxfs(out, registry);
    style_sheet_end(out);
    return out;
}

}  // namespace corvane
