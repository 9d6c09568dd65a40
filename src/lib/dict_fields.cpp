/*
 * Turns single keys of a Python dict into C++ values and reports each outcome as a Read. The
 * readers share read_with, directly or by way of read_text: it settles failed lookups and absent
 * keys, then hands the value to a lambda that converts it. `out` is written only once the whole
 * conversion has succeeded, so a default the caller stored there survives every other outcome. A
 * conversion that raised ends in refused_or_failed, which has to run while that exception is still
 * pending.
 */
#include "lib/dict_fields.h"

#include <algorithm>
#include <climits>

#include "core/argb_color.h"
#include "lib/convert_value.h"

namespace corvane {

namespace {

// `value` holds its reference until the lambda returns. A conversion may run the caller's own
// __index__ or __float__, which could delete the key from the dict, and the object must outlive
// that.
template <class Convert>
Read read_with(PyObject* dict, const char* key, Convert&& convert) {
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    // Tested before the null check: a failed lookup gives null too, and would otherwise pass for
    // an absent key with an exception still pending.
    if (failed) return Read::Failed;
    if (!value) return Read::Absent;
    return convert(value.get());
}

}  // namespace

Read refused_or_failed() { return clear_refusal() ? Read::Refused : Read::Failed; }

PyRef dict_value(PyObject* dict, const char* key, bool& failed) {
    failed = false;
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* value = nullptr;
    // A missing key returns 0 and leaves `value` null, so only a negative result is a failure.
    if (PyDict_GetItemStringRef(dict, key, &value) < 0) failed = true;
    return PyRef::steal(value);
#else
    PyRef name = PyRef::steal(PyUnicode_FromString(key));
    if (!name) {
        failed = true;
        return PyRef{};
    }
    // Null here means either absent or failed, and only PyErr_Occurred tells them apart. The
    // reference is borrowed from the dict, so the return below takes one of its own.
    PyObject* value = PyDict_GetItemWithError(dict, name.get());
    if (!value && PyErr_Occurred()) failed = true;
    return PyRef::borrow(value);
#endif
}

Read read_count(PyObject* dict, const char* key, uint64_t& out) {
    return read_with(dict, key, [&](PyObject* v) {
        uint64_t n = 0;
        if (!to_count(v, n)) return refused_or_failed();
        out = n;
        return Read::Value;
    });
}

Read read_count_tuple(PyObject* dict, const char* key, std::span<uint64_t> out) {
    return read_with(dict, key, [&](PyObject* v) {
        // Comes first because PyTuple_GET_ITEM checks neither the type nor the bounds.
        if (!check_tuple(v, static_cast<Py_ssize_t>(out.size()))) return refused_or_failed();
        // If the third of four items is bad, two counts are already converted; they are dropped
        // with this vector and `out` keeps its old contents.
        std::vector<uint64_t> counts(out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            if (!to_count(PyTuple_GET_ITEM(v, static_cast<Py_ssize_t>(i)), counts[i]))
                return refused_or_failed();
        }
        std::copy(counts.begin(), counts.end(), out.begin());
        return Read::Value;
    });
}

Read read_int(PyObject* dict, const char* key, int64_t min, int64_t max, int64_t& out) {
    return read_with(dict, key, [&](PyObject* v) {
        PyRef index = PyRef::steal(PyNumber_Index(v));
        if (!index) return refused_or_failed();
        int overflow = 0;
        // An int beyond 64 bits returns -1 with `overflow` set and no exception. Without the
        // overflow test below, 2**63 read with a range of -5 to 5 would be accepted as -1.
        const long long n = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
        if (n == -1 && PyErr_Occurred()) return refused_or_failed();
        if (overflow != 0 || n < min || n > max) return Read::Refused;
        out = n;
        return Read::Value;
    });
}

Read read_number(PyObject* dict, const char* key, double& out) {
    return read_with(dict, key, [&](PyObject* v) {
        double x = 0.0;
        if (!to_number(v, x)) return refused_or_failed();
        out = x;
        return Read::Value;
    });
}

Read read_flag(PyObject* dict, const char* key, bool& out) {
    return read_with(dict, key, [&](PyObject* v) {
        bool b = false;
        if (!to_flag(v, b)) return refused_or_failed();
        out = b;
        return Read::Value;
    });
}

Read read_text(PyObject* dict, const char* key, std::string& out) {
    return read_with(dict, key, [&](PyObject* v) {
        if (!PyUnicode_Check(v)) return Read::Refused;
        std::string text;
        if (!to_text(v, text)) return refused_or_failed();
        out = std::move(text);
        return Read::Value;
    });
}

// The local string selects the overload above. Assigning only on Value keeps an absent or refused
// key from leaving an engaged optional with an empty text.
Read read_text(PyObject* dict, const char* key, std::optional<std::string>& out) {
    std::string text;
    const Read r = read_text(dict, key, text);
    if (r == Read::Value) out = std::move(text);
    return r;
}

Read read_file_path(PyObject* dict, const char* key, std::string& out) {
    return read_with(dict, key, [&](PyObject* v) {
        std::string path;
        if (!to_file_path(v, path)) return refused_or_failed();
        out = std::move(path);
        return Read::Value;
    });
}

Read read_text_list(PyObject* dict, const char* key, std::vector<std::string>& out) {
    return read_with(dict, key, [&](PyObject* v) {
        // A str is a sequence as well: "abc" would otherwise be read as the three texts "a", "b"
        // and "c".
        if (PyUnicode_Check(v) || !PySequence_Check(v)) return Read::Refused;
        std::vector<std::string> texts;
        const bool ok = for_each_list_item(v, [&](PyObject* item) {
            if (!PyUnicode_Check(item)) {
                // Only a signal: refused_or_failed below clears a TypeError and answers Refused,
                // so this text is not shown.
                PyErr_SetString(PyExc_TypeError, "not a str");
                return false;
            }
            std::string text;
            if (!to_text(item, text)) return false;
            texts.push_back(std::move(text));
            return true;
        });
        if (!ok) return refused_or_failed();
        out = std::move(texts);
        return Read::Value;
    });
}

Read read_bytes(PyObject* dict, const char* key, std::string& out) {
    return read_with(dict, key, [&](PyObject* v) {
        if (PyBytes_Check(v)) {
            out.assign(PyBytes_AS_STRING(v), static_cast<size_t>(PyBytes_GET_SIZE(v)));
            return Read::Value;
        }
        if (PyByteArray_Check(v)) {
            out.assign(PyByteArray_AS_STRING(v), static_cast<size_t>(PyByteArray_GET_SIZE(v)));
            return Read::Value;
        }
        if (PyUnicode_Check(v) || !PySequence_Check(v)) return Read::Refused;
        std::string bytes;
        const bool ok = for_each_list_item(v, [&](PyObject* item) {
            PyRef index = PyRef::steal(PyNumber_Index(item));
            if (!index) return false;
            const long n = PyLong_AsLong(index.get());
            // An item of -1 also returns -1 but sets no exception, so it goes on to the range test
            // and is refused there. An int too large for a long raises OverflowError, which ends
            // as Refused too.
            if (n == -1 && PyErr_Occurred()) return false;
            if (n < 0 || n > 255) {
                PyErr_SetString(PyExc_ValueError, "not a byte");
                return false;
            }
            bytes.push_back(static_cast<char>(n));
            return true;
        });
        if (!ok) return refused_or_failed();
        out = std::move(bytes);
        return Read::Value;
    });
}

Read read_dict(PyObject* dict, const char* key, PyRef& out) {
    return read_with(dict, key, [&](PyObject* v) {
        if (!PyDict_Check(v)) return Read::Refused;
        // Takes a reference of its own, since the one read_with holds ends with the call.
        out = PyRef::borrow(v);
        return Read::Value;
    });
}

// Wraps a reader's result and passes on everything but Absent. If the name itself cannot be made,
// that error is pending in place of KeyError, so Failed holds either way.
Read required(Read r, const char* key) {
    if (r != Read::Absent) return r;
    PyRef name = PyRef::steal(PyUnicode_FromString(key));
    if (name) PyErr_SetObject(PyExc_KeyError, name.get());
    return Read::Failed;
}

Read read_color(PyObject* dict, const char* key, const char* option,
                std::optional<std::string>& out) {
    std::string text;
    const Read r = read_text(dict, key, text);
    if (r != Read::Value) return r;
    std::optional<std::string> argb = normalize_argb(text);
    if (!argb) {
        // Failed and not Refused, so that a caller cannot mistake a malformed colour for a value
        // to skip.
        raise_validation_error(invalid_color_message(option, text));
        return Read::Failed;
    }
    out = std::move(*argb);
    return Read::Value;
}

void raise_validation_error(const std::string& message) {
    const std::string text = "Validation error: " + message;
    // The message may quote text that is not valid UTF-8; strict decoding would raise
    // UnicodeDecodeError in place of the OSError.
    PyRef value = PyRef::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (value) PyErr_SetObject(PyExc_OSError, value.get());
}

}  // namespace corvane
