#pragma once
// Table names as spreadsheet programs take them: formulas refer to a table by
// name, so a name must read as a name and be unique in its workbook.

#include <string_view>
#include <vector>

#include "core/feature_specs.h"
#include "core/write_error.h"

namespace corvane {

// Refuses an empty name, one over 255 characters, one that does not start
// with a letter, '_' or '\', one holding anything but letters, digits, '_',
// '.' and '\', and one that reads as a cell reference (B3, XFD1048576, R1C1,
// R, C). `what` names the text in the message ("Table name").
Status validate_table_name(std::string_view name, std::string_view what);

// Every table's name and display name validated, and no two tables of the
// workbook sharing a name or a display name, compared without regard to the
// case of ASCII letters as spreadsheet programs compare them.
Status check_table_names(const std::vector<const TableSpec*>& tables);

}  // namespace corvane
