#pragma once
// The values of the column_widths option: a number of character units, a
// pixel text such as "120px", or "auto".

#include "lib/py_ref.h"

#include <optional>
#include <string_view>

#include "core/sheet_options.h"

namespace corvane {

// A whole text as a decimal floating-point number: optional sign, digits with
// an optional fraction and exponent, or inf, infinity and nan in any case.
// Surrounding blanks make the text unreadable.
std::optional<double> parse_decimal_text(std::string_view text);

// "auto" in any case, "<number>px" (trailing "px" repeats ignored; 50 pixels
// when the number does not read) or "<number>" (8.43 characters when it does
// not read). `stand_in`, when given, tells whether the number did not read.
ColumnWidth column_width_from_text(std::string_view text, bool* stand_in = nullptr);

// One column_widths value: text as above, anything numeric as characters.
// Never raises; a value of any other kind gives nothing, so its column keeps
// no width entry.
std::optional<ColumnWidth> convert_column_width(PyObject* value, bool* stand_in = nullptr);

}  // namespace corvane
