// cell_styles entries and the style descriptions they share with conditional
// rules. Each key is read in one line that says what a bad value does: a
// wrong-typed flag, pattern, number format or nested part refuses the whole
// dict, a wrong-typed leaf (size, colour, name, alignment position, rotation,
// side) is ignored on its own.

#include "lib/cell_style_convert.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "xml/number_format.h"

namespace corvane {

namespace {

// A key whose bad value refuses the dict: Value and Absent go on.
bool usable(Read r) { return r == Read::Value || r == Read::Absent; }

// A leaf whose bad value is ignored: only an exception stops the conversion.
bool failed(Read r) { return r == Read::Failed; }

std::string color_option(std::string_view option, std::string_view where) {
    std::string name(option);
    name += ' ';
    name += where;
    return name;
}

// A size a font can have; anything else is ignored the way a size of the
// wrong type is, so the font keeps its other fields.
bool plausible_font_size(double size) { return std::isfinite(size) && !std::signbit(size); }

// The file format keeps angles from 0 to 180 degrees, with 91 to 180 standing
// for 1 to 90 degrees downwards, and 255 for vertical text. A caller's
// downward angle (-1 to -90) is stored in that form; other values fit no
// reader and are ignored like an integer outside 32 bits.
std::optional<int32_t> stored_text_rotation(int64_t degrees) {
    if ((degrees >= 0 && degrees <= 180) || degrees == 255) return static_cast<int32_t>(degrees);
    if (degrees >= -90 && degrees < 0) return static_cast<int32_t>(90 - degrees);
    return std::nullopt;
}

// Returns false when the dict is refused or an exception is pending.
bool read_font(PyObject* dict, std::string_view option, FontSpec& font) {
    if (!usable(read_flag(dict, "bold", font.bold)) || !usable(read_flag(dict, "italic", font.italic)) ||
        !usable(read_flag(dict, "underline", font.underline)))
        return false;
    double size = 0.0;
    const Read r = read_number(dict, "size", size);
    if (r == Read::Failed) return false;
    if (r == Read::Value && plausible_font_size(size)) font.size = size;
    if (failed(read_color(dict, "color", color_option(option, "font color").c_str(), font.color)))
        return false;
    return !failed(read_text(dict, "name", font.name));
}

PatternType pattern_type(const std::string& text) {
    if (text == "solid") return PatternType::Solid;
    if (text == "gray125") return PatternType::Gray125;
    return PatternType::None;
}

bool read_fill(PyObject* dict, std::string_view option, FillSpec& fill) {
    std::string pattern = "none";
    if (!usable(read_text(dict, "pattern", pattern))) return false;
    fill.pattern = pattern_type(pattern);
    return !failed(read_color(dict, "fg_color", color_option(option, "fill fg_color").c_str(),
                              fill.fg_color)) &&
           !failed(read_color(dict, "bg_color", color_option(option, "fill bg_color").c_str(),
                              fill.bg_color));
}

BorderStyle border_style(const std::string& text) {
    if (text == "medium") return BorderStyle::Medium;
    if (text == "thick") return BorderStyle::Thick;
    if (text == "double") return BorderStyle::Double;
    if (text == "dotted") return BorderStyle::Dotted;
    if (text == "dashed") return BorderStyle::Dashed;
    return BorderStyle::Thin;
}

// One side: a side that is not a dict, or whose style is not text, stays
// absent. A side dict without "style" raises KeyError, like every other
// missing key a caller must give.
bool read_border_side(PyObject* border, const char* name, std::string_view option,
                      std::optional<BorderSide>& out) {
    PyRef side_dict;
    const Read r = read_dict(border, name, side_dict);
    if (r == Read::Failed) return false;
    if (r != Read::Value) return true;
    std::string style;
    const Read s = required(read_text(side_dict.get(), "style", style), "style");
    if (s != Read::Value) return s != Read::Failed;
    BorderSide side;
    side.style = border_style(style);
    const std::string where = std::string("border ") + name + " color";
    if (failed(read_color(side_dict.get(), "color", color_option(option, where).c_str(), side.color)))
        return false;
    out = std::move(side);
    return true;
}

bool read_border(PyObject* dict, std::string_view option, BorderSpec& border) {
    return read_border_side(dict, "left", option, border.left) &&
           read_border_side(dict, "right", option, border.right) &&
           read_border_side(dict, "top", option, border.top) &&
           read_border_side(dict, "bottom", option, border.bottom);
}

std::optional<HorizontalAlign> horizontal_align(const std::string& text) {
    if (text == "left") return HorizontalAlign::Left;
    if (text == "center") return HorizontalAlign::Center;
    if (text == "right") return HorizontalAlign::Right;
    if (text == "justify") return HorizontalAlign::Justify;
    return std::nullopt;
}

std::optional<VerticalAlign> vertical_align(const std::string& text) {
    if (text == "top") return VerticalAlign::Top;
    if (text == "center") return VerticalAlign::Center;
    if (text == "bottom") return VerticalAlign::Bottom;
    return std::nullopt;
}

bool read_alignment(PyObject* dict, AlignmentSpec& alignment) {
    std::string horizontal;
    std::string vertical;
    int64_t rotation = 0;
    const Read h = read_text(dict, "horizontal", horizontal);
    if (h == Read::Failed) return false;
    if (h == Read::Value) alignment.horizontal = horizontal_align(horizontal);
    const Read v = read_text(dict, "vertical", vertical);
    if (v == Read::Failed) return false;
    if (v == Read::Value) alignment.vertical = vertical_align(vertical);
    if (!usable(read_flag(dict, "wrap_text", alignment.wrap_text))) return false;
    const Read r = read_int(dict, "text_rotation", INT32_MIN, INT32_MAX, rotation);
    if (r == Read::Failed) return false;
    if (r == Read::Value) alignment.text_rotation = stored_text_rotation(rotation);
    return true;
}

// A present nested dict always gives its part, even when empty.
template <class Part, class ReadPart>
bool read_part(PyObject* dict, const char* key, std::optional<Part>& out, ReadPart&& read) {
    PyRef nested;
    const Read r = read_dict(dict, key, nested);
    if (r == Read::Absent) return true;
    if (r != Read::Value) return false;
    Part part;
    if (!read(nested.get(), part)) return false;
    out = std::move(part);
    return true;
}

}  // namespace

std::optional<CellStyleSpec> convert_style_description(PyObject* dict, std::string_view option) {
    CellStyleSpec style;
    if (!read_part(dict, "font", style.font,
                   [&](PyObject* d, FontSpec& f) { return read_font(d, option, f); }) ||
        !read_part(dict, "fill", style.fill,
                   [&](PyObject* d, FillSpec& f) { return read_fill(d, option, f); }) ||
        !read_part(dict, "border", style.border,
                   [&](PyObject* d, BorderSpec& b) { return read_border(d, option, b); }) ||
        !read_part(dict, "alignment", style.alignment, read_alignment))
        return std::nullopt;
    std::string format;
    const Read f = read_text(dict, "number_format", format);
    if (!usable(f)) return std::nullopt;
    if (f == Read::Value) style.number_format = parse_number_format(format);
    return style;
}

std::optional<CellStyleEntry> convert_cell_style_entry(PyObject* dict) {
    CellStyleEntry entry;
    if (!usable(required(read_count(dict, "row", entry.row), "row")) ||
        !usable(required(read_count(dict, "col", entry.col), "col")))
        return std::nullopt;
    std::optional<CellStyleSpec> style = convert_style_description(dict, "cell_styles");
    if (!style) return std::nullopt;
    entry.style = std::move(*style);
    return entry;
}

}  // namespace corvane
