#pragma once
// The workbook-wide, duplicate-free collection of fonts, fills, borders, cell
// formats, differential formats and custom number formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/byte_buffer.h"
#include "core/style_spec.h"

namespace corvane {

struct CellXf {
    std::optional<AlignmentSpec> alignment;
    uint32_t num_fmt_id = 0;
    uint32_t font_id = 0;
    uint32_t fill_id = 0;
    uint32_t border_id = 0;
};

struct CustomNumFmt {
    uint32_t id;
    std::string code;
};

// Fixed cell-format indices that writers use directly.
inline constexpr uint32_t kXfDefault = 0;
inline constexpr uint32_t kXfDateTime = 1;
inline constexpr uint32_t kXfBoldHeader = 2;
inline constexpr uint32_t kXfHyperlink = 9;
inline constexpr uint32_t kXfDate = 10;

// Where each entry of the lists sits, by a hash of its content, so that
// finding an equal entry takes one look-up however many there are.
struct StyleLookup {
    std::unordered_multimap<size_t, uint32_t> fonts;
    std::unordered_multimap<size_t, uint32_t> fills;
    std::unordered_multimap<size_t, uint32_t> borders;
    std::unordered_multimap<size_t, uint32_t> cell_xfs;
    std::unordered_map<std::string, uint32_t> custom_num_fmt_ids;  // code -> id
};

// The workbook's default font, which every cell font starts from.
inline constexpr double kDefaultFontSize = 11.0;
inline constexpr std::string_view kDefaultFontName = "Calibri";
inline constexpr uint8_t kDefaultFontFamily = 2;

// A style index, or the message of a failed registration.
using StyleIndexOrError = std::variant<uint32_t, std::string>;

struct StyleRegistry {
    StyleRegistry();  // the fixed fonts, fills, border and eleven cell formats

    std::vector<FontSpec> fonts;
    std::vector<FillSpec> fills;
    std::vector<BorderSpec> borders;
    std::vector<CellXf> cell_xfs;
    std::vector<CellStyleSpec> dxfs;
    std::vector<CustomNumFmt> custom_num_fmts;
    uint32_t next_num_fmt_id = 178;
    StyleLookup lookup;  // kept in step with the lists by the functions below
};

// Finds or adds everything the style needs; the cell-format index or a
// failure message. A font takes the default's size, and its name and family,
// where the style leaves them out: a cell font replaces the default whole.
StyleIndexOrError register_style(StyleRegistry& registry, const CellStyleSpec& spec);

// The id of a custom number-format code already registered.
std::optional<uint32_t> custom_num_fmt_id(const StyleRegistry& registry, const std::string& code);

// Registers a new custom code under the next free id and returns that id.
uint32_t add_custom_num_fmt(StyleRegistry& registry, const std::string& code);

// Appends a differential format (never deduplicated) and returns its index.
uint32_t add_dxf(StyleRegistry& registry, const CellStyleSpec& spec);

// The complete xl/styles.xml text.
ByteBuffer write_styles_xml(const StyleRegistry& registry);

}  // namespace corvane
