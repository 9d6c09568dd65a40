#pragma once
// Formula and hyperlink cells, and the dataValidations and hyperlinks elements.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/byte_buffer.h"
#include "core/sheet_options.h"

namespace corvane {

// '<c r="A6" s="3"><f>SUM(A2:A5)</f><v>10</v></c>'; the style is the cell's
// own or its column's, never a type default. One leading equals sign is
// dropped, and a cached value that is not a number makes a text result
// (t="str").
void write_formula_cell(ByteBuffer& out, std::string_view ref, std::optional<uint32_t> style,
                        const Formula& formula);

// An inline-string cell in the hyperlink style showing the display text, or
// the url; for a cell with no value of its own to show.
void write_hyperlink_cell(ByteBuffer& out, std::string_view ref, const Hyperlink& link);

// Nothing when there are no rules.
void write_data_validations(ByteBuffer& out, const std::vector<ValidationRule>& rules);

// Nothing when there are no hyperlinks. The i-th one refers to relationship
// rId{i}, or names its place in the workbook ("#Sheet2!A1") as its location.
void write_hyperlinks(ByteBuffer& out, const CellTextList<Hyperlink>& links);

}  // namespace corvane
