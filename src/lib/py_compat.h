#pragma once
// Calls whose newest form only exists on recent interpreters, with a fallback
// for 3.11 and 3.12.

#include <Python.h>

namespace corvane {

// 1 with a new reference in *result, 0 when the attribute does not exist
// (no exception set), -1 with an exception set.
inline int get_optional_attr(PyObject* obj, const char* name, PyObject** result) {
#if PY_VERSION_HEX >= 0x030D0000
    return PyObject_GetOptionalAttrString(obj, name, result);
#else
    *result = PyObject_GetAttrString(obj, name);
    if (*result) return 1;
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
        PyErr_Clear();
        return 0;
    }
    return -1;
#endif
}

}  // namespace corvane
