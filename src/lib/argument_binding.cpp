/*
 * Sorts the arguments of a vectorcall into one slot per parameter and words its TypeErrors as the
 * interpreter does. bind_arguments places positional values first, then matches keywords by name,
 * then checks for surplus positionals and last for missing required ones; the first failure ends
 * the binding. The helpers above it find a parameter or build one message each. A false result
 * means that a Python exception is set, so the caller must hold the interpreter lock.
 */
#include "lib/argument_binding.h"

#include <string>
#include <vector>

namespace corvane {

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

size_t find_parameter(const FunctionSignature& signature, PyObject* keyword) {
    for (size_t j = 0; j < signature.params.size(); ++j) {
        if (PyUnicode_CompareWithASCIIString(keyword, signature.params[j]) == 0) return j;
    }
    return kNotFound;
}

// The closest parameter name, by the interpreter's own suggestion routine where
// it has one (3.13 and later, which is also when its messages started to name one).
PyRef suggest_parameter(const FunctionSignature& signature, PyObject* keyword) {
#if PY_VERSION_HEX >= 0x030D0000
    PyRef module = PyRef::steal(PyImport_ImportModule("_suggestions"));
    if (!module) {
        // A suggestion is optional: its own errors are cleared, and the caller then raises the
        // plain message without one.
        PyErr_Clear();
        return {};
    }
    PyRef candidates = PyRef::steal(PyList_New(0));
    if (!candidates) {
        PyErr_Clear();
        return {};
    }
    for (const char* param : signature.params) {
        PyRef name = PyRef::steal(PyUnicode_FromString(param));
        if (!name || PyList_Append(candidates.get(), name.get()) < 0) {
            PyErr_Clear();
            return {};
        }
    }
    PyRef suggestion = PyRef::steal(
        PyObject_CallMethod(module.get(), "_generate_suggestions", "OO", candidates.get(), keyword));
    // None means that no parameter name is near enough.
    if (!suggestion || suggestion.get() == Py_None) {
        PyErr_Clear();
        return {};
    }
    return suggestion;
#else
    (void)signature;
    (void)keyword;
    return {};
#endif
}

void raise_unexpected_keyword(const FunctionSignature& signature, PyObject* keyword) {
    if (PyRef suggestion = suggest_parameter(signature, keyword)) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'. Did you mean '%S'?",
                     signature.name, keyword, suggestion.get());
        return;
    }
    PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", signature.name,
                 keyword);
}

void raise_too_many_positional(const FunctionSignature& signature, Py_ssize_t given) {
    const size_t total = signature.params.size();
    std::string accepted;
    bool plural = true;
    // With 1 required of 3 parameters this reads "from 1 to 3"; without optional ones it is the
    // bare total, and only a total of 1 takes the singular.
    if (signature.required < total) {
        accepted = "from " + std::to_string(signature.required) + " to " + std::to_string(total);
    } else {
        accepted = std::to_string(total);
        plural = total != 1;
    }
    PyErr_Format(PyExc_TypeError, "%s() takes %s positional argument%s but %zd %s given",
                 signature.name, accepted.c_str(), plural ? "s" : "", given,
                 given == 1 ? "was" : "were");
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": the interpreter's list of names.
std::string join_missing_names(const std::span<const char* const> names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() == 2) {
                out += " and ";
            } else {
                out += i + 1 == names.size() ? ", and " : ", ";
            }
        }
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

bool check_required(const FunctionSignature& signature, std::span<PyObject*> bound) {
    std::vector<const char*> missing;
    // Required parameters must come first in params, since only the first `required` slots are
    // looked at; an optional one left out stays null.
    for (size_t j = 0; j < signature.required; ++j) {
        if (!bound[j]) missing.push_back(signature.params[j]);
    }
    if (missing.empty()) return true;
    const size_t count = missing.size();
    std::string names = join_missing_names(missing);
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s",
                 signature.name, count, count == 1 ? "" : "s", names.c_str());
    return false;
}

}  // namespace

// `bound` needs at least one slot per parameter. The slots receive borrowed pointers from `args`,
// with no reference taken, so they must not outlive the caller's hold on the arguments.
bool bind_arguments(const FunctionSignature& signature, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames, std::span<PyObject*> bound) {
    // The raw count may carry the vectorcall offset flag in its top bit, which must be masked off
    // before any arithmetic.
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const size_t total = signature.params.size();
    for (auto& slot : bound) slot = nullptr;
    // Capped at the parameter count so that surplus values never write past the slots; the surplus
    // itself is reported after the keywords, so a bad keyword is named first.
    const size_t positional = static_cast<size_t>(nargs) < total ? static_cast<size_t>(nargs) : total;
    for (size_t j = 0; j < positional; ++j) bound[j] = args[j];

    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
        // Must come before the lookup, whose comparison accepts only str objects.
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", signature.name);
            return false;
        }
        const size_t j = find_parameter(signature, keyword);
        if (j == kNotFound) {
            raise_unexpected_keyword(signature, keyword);
            return false;
        }
        // The slot may have been filled by a positional value or by an earlier keyword.
        if (bound[j]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", signature.name,
                         signature.params[j]);
            return false;
        }
        // Keyword values follow the positional ones in `args`, in the order of kwnames: with 2
        // positionals, the first keyword's value is args[2]. The uncapped nargs is needed here.
        bound[j] = args[nargs + i];
    }

    if (static_cast<size_t>(nargs) > total) {
        raise_too_many_positional(signature, nargs);
        return false;
    }
    return check_required(signature, bound);
}

}  // namespace corvane
