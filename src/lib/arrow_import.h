#pragma once
// Caller data in, through the Arrow PyCapsule interface: the boundary's half of
// the import, which finds the capsules and moves their structs into owned
// records for the plain C++ reader in src/arrow.

#include "lib/py_ref.h"

#include "arrow/record_batch.h"

namespace corvane {

// Reads `obj` (any object with `__arrow_c_array__` or `__arrow_c_stream__`)
// into `out`, every batch read and checked. Returns false with a Python
// exception set; `out` is then left as it was. Needs the interpreter lock.
bool import_arrow_data(PyObject* obj, ArrowTable& out);

}  // namespace corvane
