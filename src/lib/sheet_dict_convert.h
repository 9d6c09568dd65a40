#pragma once
// The sheet dicts of write_sheets_arrow and write_sheets_arrow_to_bytes, each
// read into a SheetJob: its Arrow data, its name and its options, with the
// rules each function has for keys that are missing or hold the wrong kind
// of value. Runs with the interpreter lock held.

#include "lib/py_ref.h"

#include <cstddef>
#include <string>

#include "writer/workbook_pipeline.h"

namespace corvane {

// write_sheets_arrow: "data" and "name" required; every option but
// header_content; a scalar option that does not convert keeps its default,
// a list item that does not convert is left out. False with the exception set.
bool convert_file_sheet_dict(PyObject* dict, SheetJob& job);

// write_sheets_arrow_to_bytes: "data" required, "Sheet{position}" (one-based)
// when no name is given; only the core layout options and column formats,
// every other key ignored. False with the exception set.
bool convert_bytes_sheet_dict(PyObject* dict, size_t position, SheetJob& job);

// The "name" of a sheet dict when it is a str, else "Sheet{position}"
// (one-based): the rule of write_sheets_arrow_to_bytes and write_sheets.
// False with the exception set only when the lookup itself fails.
bool read_sheet_name_or_position(PyObject* dict, size_t position, std::string& name);

}  // namespace corvane
