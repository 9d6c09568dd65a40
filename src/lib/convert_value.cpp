/*
 * Turns single Python argument values into C++ ones, reporting refusal as false with a Python
 * exception left pending. Text conversions all go through to_text_view, which checks the type and
 * borrows the object's UTF-8; the owning forms copy from that view. Integers are first reduced to
 * a plain int and then range-checked, while flags accept only real booleans. A caller that prefers
 * to skip a bad value calls clear_refusal straight after a failure, which separates a mere refusal
 * from an error that must propagate.
 */
#include "lib/convert_value.h"

#include <climits>

namespace corvane {

namespace {

// to_count reads an unsigned long long and stores it in a uint64_t, so equal sizes mean no
// accepted value is narrowed.
static_assert(sizeof(unsigned long long) == sizeof(uint64_t));

bool text_equals(PyObject* text, const char* expected) {
    return text && PyUnicode_Check(text) && PyUnicode_CompareWithASCIIString(text, expected) == 0;
}

// NumPy is not a dependency, so its boolean scalar is recognised by the names
// of its type rather than by the type object.
bool is_numpy_bool(PyObject* obj) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(obj)));
    if (!name) {
        PyErr_Clear();
        return false;
    }
    // The type name alone would also match an unrelated class called "bool", so the module has to
    // be numpy as well. Failed lookups are cleared, leaving to_flag free to raise its own type
    // error.
    if (!text_equals(name.get(), "bool_") && !text_equals(name.get(), "bool")) return false;
    PyRef module = PyRef::steal(PyObject_GetAttrString(type, "__module__"));
    if (!module) {
        PyErr_Clear();
        return false;
    }
    return text_equals(module.get(), "numpy");
}

}  // namespace

bool to_text(PyObject* obj, std::string& out) {
    std::string_view text;
    if (!to_text_view(obj, text)) return false;
    out.assign(text);
    return true;
}

bool to_text_view(PyObject* obj, std::string_view& out) {
    if (!PyUnicode_Check(obj)) {
        raise_type_mismatch(obj, "str");
        return false;
    }
    Py_ssize_t size = 0;
    // A str with a lone surrogate has no UTF-8 form and fails here with UnicodeEncodeError, a
    // ValueError that clear_refusal accepts. Passing the size keeps text after an embedded NUL.
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
    if (!utf8) return false;
    out = std::string_view(utf8, static_cast<size_t>(size));
    return true;
}

bool to_optional_text_view(PyObject* obj, std::optional<std::string_view>& out) {
    if (obj == Py_None) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (!to_text_view(obj, text)) return false;
    out = text;
    return true;
}

bool to_file_path(PyObject* obj, std::string& out) {
    // The interpreter's own converter, as open() uses it: a str is encoded the
    // way the file system expects (undecodable bytes survive as surrogates),
    // and a NUL is refused rather than cut the path short.
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(obj, &encoded)) return false;
    // The converter hands over a new reference; holding it here frees the bytes object on return,
    // after the copy below.
    PyRef bytes = PyRef::steal(encoded);
    out.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    return true;
}

bool to_optional_text(PyObject* obj, std::optional<std::string>& out) {
    if (obj == Py_None) {
        out.reset();
        return true;
    }
    // Converting into a local leaves the caller's value untouched when the text is refused.
    std::string text;
    if (!to_text(obj, text)) return false;
    out = std::move(text);
    return true;
}

bool to_flag(PyObject* obj, bool& out) {
    if (PyBool_Check(obj)) {
        out = obj == Py_True;
        return true;
    }
    if (is_numpy_bool(obj)) {
        const int truth = PyObject_IsTrue(obj);
        if (truth < 0) return false;
        out = truth == 1;
        return true;
    }
    raise_type_mismatch(obj, "bool");
    return false;
}

bool to_count(PyObject* obj, uint64_t& out) {
    // A plain int, the usual case in long per-cell lists, needs no __index__.
    PyRef index = PyLong_CheckExact(obj) ? PyRef::borrow(obj) : PyRef::steal(PyNumber_Index(obj));
    if (!index) return false;
    const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    // ULLONG_MAX is both the error marker and a valid count, so only a pending exception tells
    // them apart. A negative int, or one past 64 bits, fails here with OverflowError.
    if (value == ULLONG_MAX && PyErr_Occurred()) return false;
    out = value;
    return true;
}

bool to_small_count(PyObject* obj, uint16_t& out) {
    PyRef index = PyRef::steal(PyNumber_Index(obj));
    if (!index) return false;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (value == -1 && PyErr_Occurred()) return false;
    // An int too big for long long returns -1 with overflow set and no exception, so it is caught
    // here along with -1 itself and 65536.
    if (overflow != 0 || value < 0 || value > 65535) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<uint16_t>(value);
    return true;
}

bool to_number(PyObject* obj, double& out) {
    const double value = PyFloat_AsDouble(obj);
    // -1.0 is a legitimate number too; it is an error only with an exception pending.
    if (value == -1.0 && PyErr_Occurred()) return false;
    out = value;
    return true;
}

bool check_tuple(PyObject* obj, Py_ssize_t length) {
    if (!PyTuple_Check(obj)) {
        raise_type_mismatch(obj, "tuple");
        return false;
    }
    if (PyTuple_GET_SIZE(obj) != length) {
        PyErr_Format(PyExc_TypeError, "expected tuple of length %zd, but got tuple of length %zd",
                     length, PyTuple_GET_SIZE(obj));
        return false;
    }
    return true;
}

bool check_mapping(PyObject* obj) {
    if (PyDict_Check(obj)) return true;
    raise_type_mismatch(obj, "dict");
    return false;
}

bool check_list(PyObject* obj) {
    // A str is a sequence too, but taking it as a list of characters is never
    // what a caller meant.
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "'str' object cannot be taken as a list");
        return false;
    }
    if (!PySequence_Check(obj)) {
        raise_type_mismatch(obj, "Sequence");
        return false;
    }
    return true;
}

bool clear_refusal() {
    // Must be called with an exception pending. Subclasses match too, so UnicodeEncodeError counts
    // as a ValueError.
    if (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
        PyErr_ExceptionMatches(PyExc_OverflowError)) {
        PyErr_Clear();
        return true;
    }
    return false;
}

bool to_dict_list(PyObject* obj, std::vector<PyRef>& out) {
    out.clear();
    return for_each_list_item(obj, [&](PyObject* item) {
        if (!PyDict_Check(item)) {
            raise_type_mismatch(item, "dict");
            return false;
        }
        // The loop drops its own reference after each call, so the vector needs one of its own. On
        // a refusal, the dicts gathered so far stay in the vector.
        out.push_back(PyRef::borrow(item));
        return true;
    });
}

}  // namespace corvane
