#pragma once
// The sheet dicts of write_sheets_arrow and write_sheets_arrow_to_bytes, each
// read into a SheetJob: its Arrow data, its name and its options, with the
// rules each function has for keys that are missing or hold the wrong kind
// of value. Runs with the interpreter lock held.

#include "lib/py_ref.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "writer/workbook_pipeline.h"

namespace corvane {

// write_sheets_arrow: "data" and "name" required; every option; a scalar
// option that does not convert keeps its default and a list item that does
// not convert is left out, each with a warning; header_content is read as a
// one-sheet call reads it. `sheet` names the dict in messages
// ("arrow_sheets[0]"). False with the exception set.
bool convert_file_sheet_dict(PyObject* dict, std::string_view sheet, SheetJob& job);

// write_sheets_arrow_to_bytes: "data" required, "Sheet{position}" (one-based)
// when no name is given; every option, read as a one-sheet call reads it,
// except column_widths and column_formats, which are ignored as a whole
// (with a warning) when they do not convert. False with the exception set.
bool convert_bytes_sheet_dict(PyObject* dict, size_t position, std::string_view sheet, SheetJob& job);

// The "name" of a sheet dict when it is a str, else "Sheet{position}"
// (one-based), with a warning unless the name was absent or None: the rule of
// write_sheets_arrow_to_bytes and write_sheets. False with the exception set.
bool read_sheet_name_or_position(PyObject* dict, size_t position, std::string_view sheet, std::string& name);

}  // namespace corvane
