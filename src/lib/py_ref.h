#pragma once
// Owning handle for one Python reference. Every object the boundary creates or
// keeps goes through it, so no error path can leak or double-release a ref.
// Python.h must come before any standard header, hence it is included here first.

#include <Python.h>

#include <utility>

namespace corvane {

class PyRef {
public:
    PyRef() = default;
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& o) noexcept : obj_(std::exchange(o.obj_, nullptr)) {}
    PyRef& operator=(PyRef&& o) noexcept {
        if (this != &o) {
            PyObject* old = std::exchange(obj_, std::exchange(o.obj_, nullptr));
            Py_XDECREF(old);
        }
        return *this;
    }
    ~PyRef() { Py_XDECREF(obj_); }

    // Takes over a new reference (as returned by most C-API calls); null allowed.
    static PyRef steal(PyObject* obj) { return PyRef(obj); }
    // Adds a reference of its own to a borrowed object.
    static PyRef borrow(PyObject* obj) {
        Py_XINCREF(obj);
        return PyRef(obj);
    }

    PyObject* get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }
    // Hands the reference to the caller (for return values and stealing calls).
    PyObject* release() { return std::exchange(obj_, nullptr); }

private:
    explicit PyRef(PyObject* obj) : obj_(obj) {}
    PyObject* obj_ = nullptr;
};

}  // namespace corvane
