#pragma once
// The style description of a cell style or a conditional rule: the nested
// font, fill, border, alignment and number_format keys of one dict.

#include "lib/py_ref.h"

#include <optional>
#include <string_view>

#include "core/style_spec.h"
#include "lib/left_out_warning.h"

namespace corvane {

// The style, or nothing: nothing without a pending exception leaves the item
// that holds it out, its reason recorded in `item`; nothing with one (a
// colour that is no colour, a side dict without "style") ends the call.
// `option` starts the name of every colour in a message, for example
// "cell_styles" gives "cell_styles font color"; `key` is the item's key that
// holds the description ("style"), for the messages.
std::optional<CellStyleSpec> convert_style_description(PyObject* dict, std::string_view option, ListItem& item,
                                                       std::string_view key);

}  // namespace corvane
