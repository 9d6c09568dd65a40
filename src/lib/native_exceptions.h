#pragma once
// No C++ exception may unwind into the interpreter: each entry function runs
// its body through this guard, which turns one into a Python exception.

#include "lib/py_ref.h"

#include <exception>
#include <new>

namespace corvane {

template <class Body>
PyObject* guard_native_exceptions(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_Format(PyExc_RuntimeError, "internal error: %s", e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "internal error");
        return nullptr;
    }
}

}  // namespace corvane
