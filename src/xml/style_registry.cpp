#include "xml/style_registry.h"

#include <algorithm>

#include "xml/number_format.h"

namespace corvane {

namespace {

FontSpec default_font() {
    FontSpec f;
    f.size = kDefaultFontSize;
    f.name = std::string(kDefaultFontName);
    f.family = kDefaultFontFamily;
    return f;
}

// A family belongs to a name: the default's goes with the default name, a
// caller's own font name goes without one.
FontSpec completed_font(FontSpec font) {
    if (!font.size) font.size = kDefaultFontSize;
    if (!font.name) font.name = std::string(kDefaultFontName);
    if (*font.name == kDefaultFontName && !font.family) font.family = kDefaultFontFamily;
    return font;
}

CellXf fixed_xf(uint32_t num_fmt_id, uint32_t font_id, uint32_t fill_id) {
    CellXf xf;
    xf.num_fmt_id = num_fmt_id;
    xf.font_id = font_id;
    xf.fill_id = fill_id;
    return xf;
}

// Index of the first equal entry, appending `value` when there is none.
template <class T>
uint32_t find_or_append(std::vector<T>& list, const T& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) return static_cast<uint32_t>(it - list.begin());
    list.push_back(value);
    return static_cast<uint32_t>(list.size() - 1);
}

bool same_xf(const CellXf& a, const CellXf& b) {
    return a.num_fmt_id == b.num_fmt_id && a.font_id == b.font_id && a.fill_id == b.fill_id &&
           a.border_id == b.border_id && a.alignment == b.alignment;
}

}  // namespace

StyleRegistry::StyleRegistry() {
    FontSpec bold = default_font();
    bold.bold = true;
    FontSpec link = default_font();
    link.color = "FF0000FF";
    link.underline = true;
    fonts = {default_font(), bold, link};

    FillSpec grey;
    grey.pattern = PatternType::Solid;
    grey.fg_color = "FFD9D9D9";
    fills = {FillSpec{}, FillSpec{PatternType::Gray125, std::nullopt, std::nullopt}, grey};

    borders = {BorderSpec{}};

    // Positions are fixed: writers put these indices on cells directly.
    cell_xfs = {
        fixed_xf(0, 0, 0),    // 0 default
        fixed_xf(164, 0, 0),  // 1 date and time
        fixed_xf(0, 1, 0),    // 2 bold header
        fixed_xf(0, 1, 2),    // 3 bold on light grey
        fixed_xf(168, 0, 0),  // 4 currency
        fixed_xf(9, 0, 0),    // 5 percent
        fixed_xf(10, 0, 0),   // 6 percent, two decimals
        fixed_xf(165, 0, 0),  // 7 integer
        fixed_xf(166, 0, 0),  // 8 two decimals
        fixed_xf(0, 2, 0),    // 9 hyperlink
        fixed_xf(14, 0, 0),   // 10 date
    };
}

StyleIndexOrError register_style(StyleRegistry& registry, const CellStyleSpec& spec) {
    CellXf xf;
    if (spec.font) xf.font_id = find_or_append(registry.fonts, completed_font(*spec.font));
    if (spec.fill) xf.fill_id = find_or_append(registry.fills, *spec.fill);
    if (spec.border) xf.border_id = find_or_append(registry.borders, *spec.border);
    if (spec.number_format) {
        StyleIndexOrError id = resolve_number_format(registry, *spec.number_format);
        if (std::holds_alternative<std::string>(id)) return id;
        xf.num_fmt_id = std::get<uint32_t>(id);
    }
    xf.alignment = spec.alignment;

    auto& xfs = registry.cell_xfs;
    auto it = std::find_if(xfs.begin(), xfs.end(), [&](const CellXf& e) { return same_xf(e, xf); });
    if (it != xfs.end()) return static_cast<uint32_t>(it - xfs.begin());
    xfs.push_back(std::move(xf));
    return static_cast<uint32_t>(xfs.size() - 1);
}

uint32_t add_dxf(StyleRegistry& registry, const CellStyleSpec& spec) {
    registry.dxfs.push_back(spec);
    return static_cast<uint32_t>(registry.dxfs.size() - 1);
}

}  // namespace corvane
