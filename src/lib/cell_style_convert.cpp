// cell_styles entries and the style descriptions they share with conditional
// rules. Each key is read in one line that says what a bad value does: a
// wrong-typed flag, pattern, number format or nested part leaves the whole
// dict out, a wrong-typed leaf (size, colour, name, alignment position,
// rotation, side) is ignored on its own; either way the caller is told.

#include "lib/cell_style_convert.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "lib/dict_fields.h"
#include "lib/feature_lists_convert.h"
#include "xml/number_format.h"

namespace corvane {

namespace {

// The keys of each dict a style is made of.
constexpr std::array<std::string_view, 7> kEntryKeys = {"row",    "col",       "font",         "fill",
                                                        "border", "alignment", "number_format"};
constexpr std::array<std::string_view, 5> kStyleKeys = {"font", "fill", "border", "alignment", "number_format"};
constexpr std::array<std::string_view, 6> kFontKeys = {"bold", "italic", "underline", "size", "color", "name"};
constexpr std::array<std::string_view, 3> kFillKeys = {"pattern", "fg_color", "bg_color"};
constexpr std::array<std::string_view, 4> kBorderKeys = {"left", "right", "top", "bottom"};
constexpr std::array<std::string_view, 2> kSideKeys = {"style", "color"};
constexpr std::array<std::string_view, 4> kAlignmentKeys = {"horizontal", "vertical", "wrap_text",
                                                            "text_rotation"};

// The texts each text key knows.
constexpr std::array<std::string_view, 3> kPatterns = {"solid", "gray125", "none"};
constexpr std::array<std::string_view, 6> kBorderStyles = {"thin", "medium", "thick", "double", "dotted", "dashed"};
constexpr std::array<std::string_view, 4> kHorizontal = {"left", "center", "right", "justify"};
constexpr std::array<std::string_view, 3> kVertical = {"top", "center", "bottom"};

// One nested dict of a style as messages name it: `label` inside the item
// ("font", "style['font']"), `where` the place of the dict itself
// ("cell_styles[0]['font']").
struct Nested {
    PyObject* dict;
    ListItem& item;
    std::string label;
    std::string where;

    Nested part(PyObject* inner, std::string_view key) const {
        return {inner, item, label.empty() ? std::string(key) : label + "['" + std::string(key) + "']",
                where + "['" + std::string(key) + "']"};
    }
    std::string name(std::string_view key) const {
        return label.empty() ? std::string(key) : label + "['" + std::string(key) + "']";
    }
    bool known_keys(std::span<const std::string_view> keys, std::string_view kind) const {
        return warn_unknown_keys(dict, where, keys, kind);
    }

    // A key whose bad value leaves the dict out: Value and Absent go on.
    bool usable(Read r, const char* key, std::string_view expected) const {
        if (r == Read::Refused) return item.refuse_value(dict, key, name(key), expected);
        return r != Read::Failed;
    }
    // A leaf whose bad value is ignored, with a warning; only an exception stops.
    bool leaf(Read r, const char* key, std::string_view expected) const {
        if (r == Read::Refused) return warn_ignored(key, expected);
        return r != Read::Failed;
    }
    bool warn_ignored(const char* key, std::string_view expected) const {
        bool failed = false;
        PyRef value = dict_value(dict, key, failed);
        if (failed) return false;
        if (!value || value.get() == Py_None) return true;
        return warn_key_ignored(where, key, value_is_not(value.get(), expected));
    }
    // A text that names nothing known: `outcome` says what it became.
    bool unknown_text(const char* key, const std::string& text, std::span<const std::string_view> known,
                      std::string_view outcome) const {
        return warn_text(left_out_text(where, std::string(key) + " " + echo(text), outcome,
                                       "not one of " + one_of(known), closest_name(text, known)));
    }
};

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

// Returns false when the dict is left out or an exception is pending.
bool read_font(const Nested& n, std::string_view option, FontSpec& font) {
    PyObject* dict = n.dict;
    if (!n.known_keys(kFontKeys, "a font") || !n.usable(read_flag(dict, "bold", font.bold), "bold", "a bool") ||
        !n.usable(read_flag(dict, "italic", font.italic), "italic", "a bool") ||
        !n.usable(read_flag(dict, "underline", font.underline), "underline", "a bool"))
        return false;
    double size = 0.0;
    const Read r = read_number(dict, "size", size);
    if (r == Read::Value && !plausible_font_size(size)) {
        if (!n.warn_ignored("size", "a finite size of 0 or more")) return false;
    } else if (!n.leaf(r, "size", "a number")) {
        return false;
    } else if (r == Read::Value) {
        font.size = size;
    }
    return n.leaf(read_color(dict, "color", color_option(option, "font color").c_str(), font.color), "color",
                  "a str") &&
           n.leaf(read_text(dict, "name", font.name), "name", "a str");
}

std::optional<PatternType> pattern_type(const std::string& text) {
    if (text == "solid") return PatternType::Solid;
    if (text == "gray125") return PatternType::Gray125;
    if (text == "none") return PatternType::None;
    return std::nullopt;
}

bool read_fill(const Nested& n, std::string_view option, FillSpec& fill) {
    PyObject* dict = n.dict;
    std::string pattern = "none";
    if (!n.known_keys(kFillKeys, "a fill") || !n.usable(read_text(dict, "pattern", pattern), "pattern", "a str"))
        return false;
    const std::optional<PatternType> type = pattern_type(pattern);
    fill.pattern = type.value_or(PatternType::None);
    if (!type && !n.unknown_text("pattern", pattern, kPatterns, "read as none")) return false;
    return n.leaf(read_color(dict, "fg_color", color_option(option, "fill fg_color").c_str(), fill.fg_color),
                  "fg_color", "a str") &&
           n.leaf(read_color(dict, "bg_color", color_option(option, "fill bg_color").c_str(), fill.bg_color),
                  "bg_color", "a str");
}

std::optional<BorderStyle> border_style(const std::string& text) {
    if (text == "thin") return BorderStyle::Thin;
    if (text == "medium") return BorderStyle::Medium;
    if (text == "thick") return BorderStyle::Thick;
    if (text == "double") return BorderStyle::Double;
    if (text == "dotted") return BorderStyle::Dotted;
    if (text == "dashed") return BorderStyle::Dashed;
    return std::nullopt;
}

// One side: a side that is not a dict, or whose style is not text, stays
// absent. A side dict without "style" raises KeyError, like every other
// missing key a caller must give.
bool read_border_side(const Nested& border, const char* name, std::string_view option,
                      std::optional<BorderSide>& out) {
    PyRef side_dict;
    const Read r = read_dict(border.dict, name, side_dict);
    if (r != Read::Value) return border.leaf(r, name, "a dict");
    const Nested n = border.part(side_dict.get(), name);
    if (!n.known_keys(kSideKeys, "a border side")) return false;
    std::string style;
    const Read s = required(read_text(side_dict.get(), "style", style), "style");
    if (s != Read::Value) return n.leaf(s, "style", "a str");
    BorderSide side;
    const std::optional<BorderStyle> known = border_style(style);
    side.style = known.value_or(BorderStyle::Thin);
    if (!known && !n.unknown_text("style", style, kBorderStyles, "read as thin")) return false;
    const std::string where = std::string("border ") + name + " color";
    if (!n.leaf(read_color(side_dict.get(), "color", color_option(option, where).c_str(), side.color), "color",
                "a str"))
        return false;
    out = std::move(side);
    return true;
}

bool read_border(const Nested& n, std::string_view option, BorderSpec& border) {
    return n.known_keys(kBorderKeys, "a border") && read_border_side(n, "left", option, border.left) &&
           read_border_side(n, "right", option, border.right) && read_border_side(n, "top", option, border.top) &&
           read_border_side(n, "bottom", option, border.bottom);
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

bool read_alignment(const Nested& n, AlignmentSpec& alignment) {
    PyObject* dict = n.dict;
    if (!n.known_keys(kAlignmentKeys, "an alignment")) return false;
    std::string horizontal;
    std::string vertical;
    int64_t rotation = 0;
    const Read h = read_text(dict, "horizontal", horizontal);
    if (!n.leaf(h, "horizontal", "a str")) return false;
    if (h == Read::Value) {
        alignment.horizontal = horizontal_align(horizontal);
        if (!alignment.horizontal && !n.unknown_text("horizontal", horizontal, kHorizontal, "ignored"))
            return false;
    }
    const Read v = read_text(dict, "vertical", vertical);
    if (!n.leaf(v, "vertical", "a str")) return false;
    if (v == Read::Value) {
        alignment.vertical = vertical_align(vertical);
        if (!alignment.vertical && !n.unknown_text("vertical", vertical, kVertical, "ignored")) return false;
    }
    if (!n.usable(read_flag(dict, "wrap_text", alignment.wrap_text), "wrap_text", "a bool")) return false;
    constexpr std::string_view kAngle = "an angle from -90 to 180, or 255";
    const Read r = read_int(dict, "text_rotation", INT32_MIN, INT32_MAX, rotation);
    if (!n.leaf(r, "text_rotation", kAngle)) return false;
    if (r == Read::Value) {
        alignment.text_rotation = stored_text_rotation(rotation);
        if (!alignment.text_rotation && !n.warn_ignored("text_rotation", kAngle)) return false;
    }
    return true;
}

// A present nested dict always gives its part, even when empty.
template <class Part, class ReadPart>
bool read_part(const Nested& n, const char* key, std::optional<Part>& out, ReadPart&& read) {
    PyRef nested;
    const Read r = read_dict(n.dict, key, nested);
    if (r == Read::Absent) return true;
    if (r != Read::Value) {
        n.usable(r, key, "a dict");  // records the reason the dict is left out
        return false;
    }
    Part part;
    if (!read(n.part(nested.get(), key), part)) return false;
    out = std::move(part);
    return true;
}

std::optional<CellStyleSpec> convert_style(const Nested& n, std::string_view option) {
    CellStyleSpec style;
    if (!read_part(n, "font", style.font, [&](const Nested& d, FontSpec& f) { return read_font(d, option, f); }) ||
        !read_part(n, "fill", style.fill, [&](const Nested& d, FillSpec& f) { return read_fill(d, option, f); }) ||
        !read_part(n, "border", style.border,
                   [&](const Nested& d, BorderSpec& b) { return read_border(d, option, b); }) ||
        !read_part(n, "alignment", style.alignment, read_alignment))
        return std::nullopt;
    std::string format;
    const Read f = read_text(n.dict, "number_format", format);
    if (!n.usable(f, "number_format", "a str")) return std::nullopt;
    if (f == Read::Value) style.number_format = parse_number_format(format);
    return style;
}

}  // namespace

std::optional<CellStyleSpec> convert_style_description(PyObject* dict, std::string_view option, ListItem& item,
                                                       std::string_view key) {
    const Nested n{dict, item, std::string(key), item.where() + "['" + std::string(key) + "']"};
    if (!n.known_keys(kStyleKeys, "a style")) return std::nullopt;
    return convert_style(n, option);
}

std::optional<CellStyleEntry> convert_cell_style_entry(PyObject* dict, ListItem& item) {
    const Nested n{dict, item, "", item.where()};
    if (!n.known_keys(kEntryKeys, "a cell style")) return std::nullopt;
    CellStyleEntry entry;
    if (!n.usable(required(read_count(dict, "row", entry.row), "row"), "row", "a non-negative int") ||
        !n.usable(required(read_count(dict, "col", entry.col), "col"), "col", "a non-negative int"))
        return std::nullopt;
    std::optional<CellStyleSpec> style = convert_style(n, "cell_styles");
    if (!style) return std::nullopt;
    entry.style = std::move(*style);
    return entry;
}

}  // namespace corvane
