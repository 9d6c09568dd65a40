/*
 * Words and raises the warnings for keys and list entries that are ignored, replaced or left out.
 * left_out_text composes the sentence and warn_text issues it; a false result from a warn function
 * means that an exception is pending and the caller must stop. A ListItem collects the reason
 * while its dict is being converted, and warn_left_out says it once afterwards. Values are
 * described without leaving an exception behind, so a failed description costs only detail.
 */
#include "lib/left_out_warning.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lib/dict_fields.h"

namespace corvane {

namespace {

// "a list", "an ndarray": the value by its type, for values whose text
// could be long or costly to make.
std::string by_type(PyObject* value) {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(value)));
    Py_ssize_t size = 0;
    const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
    if (!text) {
        // Clears whatever error is pending, so a caller has to deal with an exception of its own
        // before asking for a description.
        PyErr_Clear();
        return "a value";
    }
    const std::string_view type(text, static_cast<size_t>(size));
    const bool vowel = !type.empty() && std::string_view("aeiouAEIOU").find(type.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(type.substr(0, 80));
}

}  // namespace

// Empty parts vanish with their punctuation. "images[0]", no `what`, "left out" and "neither path
// nor data is given" make "images[0] left out: neither path nor data is given"; a hint adds "; did
// you mean '...'?" at the end.
std::string left_out_text(std::string_view where, std::string_view what, std::string_view outcome,
                          std::string_view reason, std::string_view hint) {
    std::string text(where);
    if (!what.empty()) text.append(": ").append(what);
    text.append(" ").append(outcome);
    if (!reason.empty()) text.append(": ").append(reason);
    if (!hint.empty()) text.append("; did you mean '").append(hint).append("'?");
    return text;
}

// Non-zero means the filters turned the warning into an exception, which is then pending. Stack
// level 1 points the warning at the Python line that called the module. The text goes in as a C
// string, so a NUL would cut it short.
bool warn_text(const std::string& text) { return PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) == 0; }

bool warn_left_out(std::string_view option, std::string_view what, std::string_view reason,
                   std::string_view hint) {
    return warn_text(left_out_text(option, what, "left out", reason, hint));
}

bool warn_option(std::string_view option, std::string_view what, std::string_view outcome) {
    return warn_text(left_out_text(option, what, outcome, {}));
}

bool warn_key_ignored(std::string_view where, std::string_view key, std::string_view reason,
                      std::string_view hint) {
    return warn_text(left_out_text(where, "key " + echo(key), "ignored", reason, hint));
}

// The order of the tests matters: bool is a subclass of int, so True would come out as 1 if ints
// were tested first.
std::string describe_value(PyObject* value) {
    if (value == Py_None) return "None";
    if (PyBool_Check(value)) return value == Py_True ? "True" : "False";
    if (PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        if (const char* text = PyUnicode_AsUTF8AndSize(value, &size))
            return echo(std::string_view(text, static_cast<size_t>(size)));
        PyErr_Clear();
        return "a str that is not valid UTF-8";
    }
    if (PyLong_Check(value)) {
        int overflow = 0;
        // An int too large returns -1 without an exception, so it passes the next test and is
        // caught by `overflow`; a real -1 passes both and prints as "-1".
        const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (n == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return by_type(value);
        }
        if (overflow != 0) {
            // The interpreter refuses to write ints of thousands of digits;
            // those are shown by their size alone.
            if (PyRef text = PyRef::steal(PyObject_Str(value))) {
                Py_ssize_t size = 0;
                if (const char* digits = PyUnicode_AsUTF8AndSize(text.get(), &size)) {
                    // 2**64 has 20 digits and is written out; 10**50 has 51 and becomes "an int of
                    // 51 digits".
                    if (size <= 40) return std::string(digits, static_cast<size_t>(size));
                    return "an int of " + std::to_string(size) + " digits";
                }
            }
            PyErr_Clear();
            return "an int of thousands of digits";
        }
        return std::to_string(n);
    }
    if (PyFloat_Check(value)) {
        // Format 'r' gives the shortest text that reads back as the same float, and the flag keeps
        // 3.0 from being shown as "3". The buffer is the caller's to release with PyMem_Free,
        // hence the copy.
        char* text = PyOS_double_to_string(PyFloat_AS_DOUBLE(value), 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (!text) {
            PyErr_Clear();
            return "a float";
        }
        std::string out(text);
        PyMem_Free(text);
        return out;
    }
    if (PyBytes_Check(value) || PyByteArray_Check(value)) return by_type(value) + " object";
    if (PyList_Check(value) || PyTuple_Check(value)) {
        // This macro does no checking of its own and is valid here only because the value is known
        // to be a list or a tuple.
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(value);
        return by_type(value) + " of " + std::to_string(n) + (n == 1 ? " item" : " items");
    }
    return by_type(value);
}

std::string value_is_not(PyObject* value, std::string_view expected) {
    return describe_value(value) + " is not " + std::string(expected);
}

// An exception must be pending on entry. Any other kind stays pending and gives false. Subclasses
// count as well, so a UnicodeEncodeError, being a ValueError, is taken as a refusal.
bool take_refusal(std::string& reason) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_OverflowError))
        return false;
    PyObject* type = nullptr;
    PyObject* exc = nullptr;
    PyObject* traceback = nullptr;
    // Hands over three references and empties the error indicator. The exception may still be a
    // bare type and argument, so it is normalized into an instance before str() is asked for its
    // text.
    PyErr_Fetch(&type, &exc, &traceback);
    PyErr_NormalizeException(&type, &exc, &traceback);
    PyRef owned_type = PyRef::steal(type), owned = PyRef::steal(exc), owned_tb = PyRef::steal(traceback);
    reason.clear();
    if (PyRef text = PyRef::steal(exc ? PyObject_Str(exc) : nullptr)) {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size))
            reason.assign(utf8, static_cast<size_t>(size));
    }
    // Covers the case where str() or the UTF-8 conversion raised in its turn; `reason` is then
    // still empty and gets the stock text.
    PyErr_Clear();
    if (reason.empty()) reason = "not usable";
    return true;
}

namespace {

bool is_known(PyObject* key, std::span<const std::string_view> known) {
    if (!PyUnicode_Check(key)) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key, &size);
    if (!text) {
        PyErr_Clear();  // said when the keys are named
        return false;
    }
    return std::find(known.begin(), known.end(), std::string_view(text, static_cast<size_t>(size))) != known.end();
}

// The common case, every key known, without a copy of the keys: one dict
// per cell style is read in lists of many thousands. Nothing here runs the
// caller's code, so the dict cannot change while it is walked.
bool all_known(PyObject* dict, std::span<const std::string_view> known) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    // Key and value are borrowed from the dict, and `pos` has to start at 0 and be left to
    // PyDict_Next.
    while (PyDict_Next(dict, &pos, &key, &value))
        if (!is_known(key, known)) return false;
    return true;
}

}  // namespace

bool warn_unknown_keys(PyObject* dict, std::string_view where, std::span<const std::string_view> known,
                       std::string_view kind) {
    // Returns before anything is allocated. Past this point at least one key is unknown or
    // unreadable, and the loop below looks at each key again to name it.
    if (all_known(dict, known)) return true;
    // A snapshot: a warning may run the caller's code, which may change the dict.
    PyRef keys = PyRef::steal(PyDict_Keys(dict));
    if (!keys) return false;
    // `kind` brings its own article: "an image" gives "not an image key".
    const std::string not_known = "not " + std::string(kind) + " key";
    const Py_ssize_t n = PyList_GET_SIZE(keys.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* k = PyList_GET_ITEM(keys.get(), i);
        if (!PyUnicode_Check(k)) {
            if (!warn_text(left_out_text(where, "key " + describe_value(k), "ignored",
                                         "not a str")))
                return false;
            continue;
        }
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(k, &size);
        if (!text) {
            PyErr_Clear();
            if (!warn_text(left_out_text(where, "a key", "ignored", "not valid UTF-8"))) return false;
            continue;
        }
        const std::string_view name(text, static_cast<size_t>(size));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        // Stops at the first warning that became an exception; going on would call into the
        // interpreter with that exception pending.
        if (!warn_key_ignored(where, name, not_known, closest_name(name, known))) return false;
    }
    return true;
}

// The index is zero-based. An empty sheet name with "images" and 0 gives "images[0]"; sheet "Data"
// with 2 gives "Data['images'][2]".
std::string list_item_place(std::string_view sheet, std::string_view option, size_t index) {
    std::string place(sheet);
    if (sheet.empty())
        place.append(option);
    else
        place.append("['").append(option).append("']");
    return place + "[" + std::to_string(index) + "]";
}

// The first reason wins, so a later and vaguer refusal cannot hide the cause. The result is false
// in either case, which lets a converter write "return item.refuse(...)".
bool ListItem::refuse(std::string reason, std::string hint) {
    if (reason_.empty()) {
        reason_ = std::move(reason);
        hint_ = std::move(hint);
    }
    return false;
}

// Looks the value up again, because the readers report only that it was refused. A from_col of -1
// gives "from_col is -1, not a non-negative int"; a key that is gone is shown as "missing".
bool ListItem::refuse_value(PyObject* dict, const char* key, std::string_view label, std::string_view expected,
                            std::string hint) {
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    if (failed) PyErr_Clear();  // the conversion has already said what it could
    const std::string shown = value ? describe_value(value.get()) : std::string("missing");
    return refuse(std::string(label) + " is " + shown + ", not " + std::string(expected), std::move(hint));
}

bool ListItem::ignore_value(PyObject* dict, const char* key, std::string_view label, std::string_view expected) {
    bool failed = false;
    PyRef value = dict_value(dict, key, failed);
    if (failed) return false;
    // None counts as not given and passes without a warning. True means the converter may go on,
    // false that an exception is pending.
    if (!value || value.get() == Py_None) return true;
    return warn_text(left_out_text(where_, "key " + echo(label), "ignored",
                                   value_is_not(value.get(), expected)));
}

bool ListItem::replaced(std::string_view what, std::string_view replacement, std::string_view reason,
                        std::string_view hint) const {
    return warn_text(left_out_text(where_, what, "read as " + std::string(replacement), reason, hint));
}

// Meant for after the conversion has ended without an exception, as convert_each does it; an item
// refused without a reason is reported as "not usable".
bool ListItem::warn_left_out() const {
    return warn_text(left_out_text(where_, {}, "left out", reason_.empty() ? "not usable" : reason_, hint_));
}

}  // namespace corvane
