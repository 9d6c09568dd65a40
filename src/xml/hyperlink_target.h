#pragma once
// Where a hyperlink leads: a place in the workbook ("#Sheet2!A1", or the
// "internal:Sheet2!A1" form), written as the link's location, or an external
// address, written as a relationship target in the form URIs allow.

#include <optional>
#include <string_view>

#include "core/byte_buffer.h"
#include "core/cell_text_list.h"
#include "core/sheet_options.h"

namespace corvane {

// The place in the workbook a link names, without its "#" or "internal:"
// prefix; nothing for an external address.
std::optional<std::string_view> workbook_location(std::string_view url);

// True when some link of the list leads outside the workbook and so needs a
// relationship.
bool has_external_link(const CellTextList<Hyperlink>& links);

// The location attribute's text, escaped: a sheet name that formulas would
// have to quote ("Sheet 2!B2") is quoted ("'Sheet 2'!B2"); one already
// quoted is kept.
void append_location(ByteBuffer& out, std::string_view location);

// The address with what URIs may not hold percent-encoded (blanks, < > " and
// the like, control characters, and every byte of a non-ASCII character),
// a '%' that already starts an escape kept, then escaped for an attribute.
void append_uri(ByteBuffer& out, std::string_view url);

}  // namespace corvane
