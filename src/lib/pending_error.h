#pragma once
// A producer's release callback may be Python code (ctypes, cffi), and
// Python code run while an exception is pending clears or replaces it: the
// call would then end with no exception at all, or the wrong one. Whatever
// may run such a callback while a call is failing runs inside this scope.

#include "lib/py_ref.h"

namespace corvane {

class PendingErrorKept {
public:
    // Takes the pending exception, if any, aside.
    PendingErrorKept() {
#if PY_VERSION_HEX >= 0x030C0000
        saved_ = PyErr_GetRaisedException();
#else
        PyErr_Fetch(&type_, &saved_, &traceback_);
#endif
    }

    // Puts it back. An error a callback left behind cannot be raised from a
    // release; it is reported the way the interpreter reports one from __del__.
    ~PendingErrorKept() {
        if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
#if PY_VERSION_HEX >= 0x030C0000
        if (saved_) PyErr_SetRaisedException(saved_);
#else
        if (type_) PyErr_Restore(type_, saved_, traceback_);
#endif
    }

    PendingErrorKept(const PendingErrorKept&) = delete;
    PendingErrorKept& operator=(const PendingErrorKept&) = delete;

private:
    PyObject* saved_ = nullptr;
#if PY_VERSION_HEX < 0x030C0000
    PyObject* type_ = nullptr;
    PyObject* traceback_ = nullptr;
#endif
};

}  // namespace corvane
