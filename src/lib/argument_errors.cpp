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

namespace {

// A UnicodeEncodeError keeps its class and its fields, so that handlers of
// it still see the text and the position; the argument is named in its
// reason, which its message ends with.
PyRef encode_error_naming(PyObject* original, const char* argument_name) {
    PyRef encoding = PyRef::steal(PyUnicodeEncodeError_GetEncoding(original));
    PyRef object = PyRef::steal(PyUnicodeEncodeError_GetObject(original));
    PyRef reason = PyRef::steal(PyUnicodeEncodeError_GetReason(original));
    Py_ssize_t start = 0, end = 0;
    if (!encoding || !object || !reason || PyUnicodeEncodeError_GetStart(original, &start) < 0 ||
        PyUnicodeEncodeError_GetEnd(original, &end) < 0)
        return {};
    PyRef named = PyRef::steal(PyUnicode_FromFormat("%U in argument '%s'", reason.get(), argument_name));
    if (!named) return {};
    return PyRef::steal(PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnnO", encoding.get(), object.get(),
                                              start, end, named.get()));
}

}  // namespace

void prefix_type_error(const char* argument_name) {
    const bool encode = PyErr_ExceptionMatches(PyExc_UnicodeEncodeError);
    if (!encode && !PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_OverflowError))
        return;
    PyRef original = take_raised_exception();
    // Subclasses are named through their base: their constructors may take
    // other arguments.
    PyObject* base = encode ? PyExc_UnicodeEncodeError
                            : PyErr_GivenExceptionMatches(original.get(), PyExc_TypeError) ? PyExc_TypeError
                                                                                          : PyExc_OverflowError;
    PyRef replacement;
    if (encode) {
        replacement = encode_error_naming(original.get(), argument_name);
    } else if (PyRef message = PyRef::steal(PyObject_Str(original.get()))) {
        PyRef text = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", argument_name, message.get()));
        if (text) replacement = PyRef::steal(PyObject_CallOneArg(base, text.get()));
    }
    if (!replacement) {
        // The original cannot even be shown; it is still the truest report.
        PyErr_Clear();
        restore_raised_exception(std::move(original));
        return;
    }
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
