#pragma once
// Formula and hyperlink cells, and the dataValidations and hyperlinks elements.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/byte_buffer.h"
#include "core/sheet_options.h"
#include "core/style_maps.h"

namespace corvane {

// Formulas and hyperlinks by cell; when a list names a cell twice the later
// entry wins. Empty maps when the options are empty, so that data rows can
// skip the lookups.
struct CellLinks {
    std::unordered_map<CellKey, const Formula*, CellKeyHash> formulas;
    std::unordered_map<CellKey, const Hyperlink*, CellKeyHash> hyperlinks;
};

CellLinks index_cell_links(const SheetOptions& options);

// '<c r="A6" s="3"><f>SUM(A2:A5)</f><v>10</v></c>'; the style is the cell's
// own or its column's, never a type default.
void write_formula_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const Formula& formula);

// An inline-string cell in the hyperlink style showing the display text, or the url.
void write_hyperlink_cell(ByteBuffer& out, std::string_view ref, const Hyperlink& link);

// Nothing when there are no rules.
void write_data_validations(ByteBuffer& out, const std::vector<ValidationRule>& rules);

// Nothing when there are no hyperlinks; the i-th one refers to relationship rId{i}.
void write_hyperlinks(ByteBuffer& out, const std::vector<Hyperlink>& links);

}  // namespace corvane
