/*
 * Declares the module's entry points, which share one C signature so that a method table can hold
 * them.
 */
#pragma once
// The six functions the module exports, in the fast-call convention with
// keyword names.

#include "lib/py_ref.h"

namespace corvane {

// `args` holds `nargs` positional values, then one value for each name in `kwnames`, which is null
// without keywords. The references are borrowed; a null result means an exception is set.
PyObject* write_sheet(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* write_sheets(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* write_sheet_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);
PyObject* write_sheets_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames);
PyObject* write_sheet_arrow_to_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames);
PyObject* write_sheets_arrow_to_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames);

}  // namespace corvane
