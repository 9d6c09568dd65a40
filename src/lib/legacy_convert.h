#pragma once
// The legacy interface's columns dict (column name to a list of Python
// values) into LegacyColumns, with the interpreter lock held.

#include "lib/py_ref.h"

#include <vector>

#include "core/legacy_cell.h"

namespace corvane {

// Every (name, list) of the dict in its order. False with the exception set:
// TypeError for a name that is not a str, TypeError "Column must be a list"
// for a value that is not a list, or whatever str() of a value raised.
bool convert_legacy_columns(PyObject* columns, std::vector<LegacyColumn>& out);

}  // namespace corvane
