/*
 * Turns style descriptions into small indices, storing equal fonts, fills, borders and cell
 * formats once. The constructor fills the lists with fixed entries and indexes them;
 * register_style then resolves each component to an index, combines these in a CellXf and looks
 * that up in the same way. Lists and hash look-ups change together, and entries are only appended,
 * so an index once handed out stays valid. Differential formats skip the look-up.
 */
#include "xml/style_registry.h"

#include <algorithm>
#include <functional>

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
    // Tested after the name is filled in, so a font without a name gets the family too. A family
    // the caller set is kept.
    if (*font.name == kDefaultFontName && !font.family) font.family = kDefaultFontFamily;
    return font;
}

// Border 0 and no alignment come from the CellXf defaults.
CellXf fixed_xf(uint32_t num_fmt_id, uint32_t font_id, uint32_t fill_id) {
    CellXf xf;
    xf.num_fmt_id = num_fmt_id;
    xf.font_id = font_id;
    xf.fill_id = fill_id;
    return xf;
}

// Hashes of the fields equality compares. A field a hash leaves out only
// makes more entries share a hash; equality still decides.
void mix(size_t& seed, size_t value) { seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }

template <class T>
void mix(size_t& seed, const std::optional<T>& value) {
    // Mixing in the presence first separates an empty optional from one whose value hashes to
    // zero.
    mix(seed, value.has_value());
    if (value) mix(seed, std::hash<T>{}(*value));
}

size_t hash_of(const FontSpec& f) {
    // Three flags packed into bits: bold with underline gives 4 + 1 = 5.
    size_t h = (size_t{f.bold} << 2) | (size_t{f.italic} << 1) | size_t{f.underline};
    mix(h, f.size);
    mix(h, f.color);
    mix(h, f.name);
    return h;
}

size_t hash_of(const FillSpec& f) {
    size_t h = static_cast<size_t>(f.pattern);
    mix(h, f.fg_color);
    mix(h, f.bg_color);
    return h;
}

size_t hash_of(const BorderSpec& b) {
    size_t h = 0;
    for (const auto* side : {&b.left, &b.right, &b.top, &b.bottom}) {
        // An absent side is mixed in as well, so that a left-only and a right-only border do not
        // feed the hash the same sequence.
        mix(h, side->has_value());
        if (!*side) continue;
        mix(h, static_cast<size_t>((*side)->style));
        mix(h, (*side)->color);
    }
    return h;
}

size_t hash_of(const CellXf& xf) {
    size_t h = xf.num_fmt_id;
    mix(h, xf.font_id);
    mix(h, xf.fill_id);
    mix(h, xf.border_id);
    mix(h, xf.alignment.has_value());
    if (xf.alignment) {
        const AlignmentSpec& a = *xf.alignment;
        // The + 1 keeps an unset alignment, 0, apart from an enumerator whose value is 0.
        mix(h, a.horizontal ? static_cast<size_t>(*a.horizontal) + 1 : 0);
        mix(h, a.vertical ? static_cast<size_t>(*a.vertical) + 1 : 0);
        mix(h, a.wrap_text);
        mix(h, a.text_rotation);
    }
    return h;
}

// CellXf has no operator==, so this overload is chosen over the template. A field added to CellXf
// must be compared here, or formats differing only in it would merge.
bool same(const CellXf& a, const CellXf& b) {
    return a.num_fmt_id == b.num_fmt_id && a.font_id == b.font_id && a.fill_id == b.fill_id &&
           a.border_id == b.border_id && a.alignment == b.alignment;
}
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

// Index of the first equal entry, appending `value` when there is none.
template <class T>
uint32_t find_or_append(std::vector<T>& list, std::unordered_multimap<size_t, uint32_t>& positions,
                        const T& value) {
    const size_t h = hash_of(value);
    // UINT32_MAX marks "not found". Taking the minimum yields the earliest equal entry whatever
    // order the multimap gives.
    uint32_t found = UINT32_MAX;
    auto [first, last] = positions.equal_range(h);
    for (auto it = first; it != last; ++it)
        if (same(list[it->second], value)) found = std::min(found, it->second);
    if (found != UINT32_MAX) return found;
    list.push_back(value);
    const auto index = static_cast<uint32_t>(list.size() - 1);
    positions.emplace(h, index);
    return index;
}

// Records the entries a list starts with.
template <class T>
void index_all(const std::vector<T>& list, std::unordered_multimap<size_t, uint32_t>& positions) {
    for (size_t i = 0; i < list.size(); ++i) positions.emplace(hash_of(list[i]), static_cast<uint32_t>(i));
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
    // Spreadsheet readers reserve fills 0 and 1 for none and gray125, so grey comes third, where
    // cell format 3 expects it as fill 2.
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

    // Must follow the list assignments. Without it a style matching a fixed entry would be
    // appended again.
    index_all(fonts, lookup.fonts);
    index_all(fills, lookup.fills);
    index_all(borders, lookup.borders);
    index_all(cell_xfs, lookup.cell_xfs);
}

StyleIndexOrError register_style(StyleRegistry& registry, const CellStyleSpec& spec) {
    CellXf xf;
    // Completing the font before the search lets a bold-only style match fonts[1]; with nothing
    // else set, the CellXf then equals fixed format 2 and that index is returned.
    if (spec.font) xf.font_id = find_or_append(registry.fonts, registry.lookup.fonts, completed_font(*spec.font));
    if (spec.fill) xf.fill_id = find_or_append(registry.fills, registry.lookup.fills, *spec.fill);
    if (spec.border) xf.border_id = find_or_append(registry.borders, registry.lookup.borders, *spec.border);
    if (spec.number_format) {
        StyleIndexOrError id = resolve_number_format(registry, *spec.number_format);
        // On failure no cell format is added, but fonts, fills and borders appended above stay in
        // their lists.
        if (std::holds_alternative<std::string>(id)) return id;
        xf.num_fmt_id = std::get<uint32_t>(id);
    }
    xf.alignment = spec.alignment;
    return find_or_append(registry.cell_xfs, registry.lookup.cell_xfs, xf);
}

std::optional<uint32_t> custom_num_fmt_id(const StyleRegistry& registry, const std::string& code) {
    auto it = registry.lookup.custom_num_fmt_ids.find(code);
    if (it == registry.lookup.custom_num_fmt_ids.end()) return std::nullopt;
    return it->second;
}

// Look the code up with custom_num_fmt_id first: a repeated code gets a second list entry, while
// emplace leaves the look-up on the first id. Ids start at 178.
uint32_t add_custom_num_fmt(StyleRegistry& registry, const std::string& code) {
    const uint32_t id = registry.next_num_fmt_id++;
    registry.custom_num_fmts.push_back(CustomNumFmt{id, code});
    registry.lookup.custom_num_fmt_ids.emplace(code, id);
    return id;
}

// The spec is stored as given, without completed_font, and its index counts within dxfs, apart
// from cell-format indices.
uint32_t add_dxf(StyleRegistry& registry, const CellStyleSpec& spec) {
    registry.dxfs.push_back(spec);
    return static_cast<uint32_t>(registry.dxfs.size() - 1);
}

}  // namespace corvane
