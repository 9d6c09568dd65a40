#include "lib/argument_errors.h"

namespace corvane {

PyRef take_raised_exception() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyRef::steal(PyErr_GetRaisedException());
#else
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return {};
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return PyRef::steal(value);
#endif
}

void restore_raised_exception(PyRef exc) {
    if (!exc) return;
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exc.release());
#else
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exc.get()));
    Py_INCREF(type);
    PyObject* traceback = PyException_GetTraceback(exc.get());
    PyErr_Restore(type, exc.release(), traceback);
#endif
}

void raise_type_mismatch(PyObject* obj, const char* expected) {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
    if (!name) return;
    PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", name.get(), expected);
}

void prefix_type_error(const char* argument_name) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyRef original = take_raised_exception();
    PyRef message = PyRef::steal(PyObject_Str(original.get()));
    if (!message) {
        // The original cannot even be shown; it is still the truest report.
        PyErr_Clear();
        restore_raised_exception(std::move(original));
        return;
    }
    PyRef text = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", argument_name, message.get()));
    if (!text) return;
    PyRef replacement = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, text.get()));
    if (!replacement) return;
    if (PyObject* traceback = PyException_GetTraceback(original.get())) {
        PyException_SetTraceback(replacement.get(), traceback);
        Py_DECREF(traceback);
    }
    // The same links `raise ... from original` inside an except block would set.
    PyException_SetContext(replacement.get(), PyRef::borrow(original.get()).release());
    PyException_SetCause(replacement.get(), original.release());
    restore_raised_exception(std::move(replacement));
}

}  // namespace corvane
