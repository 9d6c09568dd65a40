#pragma once
// The exceptions raised while arguments are converted, worded the same way for
// every parameter and every option.

#include "lib/py_ref.h"

namespace corvane {

// The pending exception, taken out of the thread state (null when none).
PyRef take_raised_exception();
// Makes `exc` the pending exception again.
void restore_raised_exception(PyRef exc);

// TypeError "'{actual}' object is not an instance of '{expected}'".
void raise_type_mismatch(PyObject* obj, const char* expected);

// A pending TypeError or OverflowError becomes one of the same class with the
// message "argument '{name}': {message}", whose cause and traceback are those
// of the original; a UnicodeEncodeError keeps its fields and names the
// argument at the end of its reason ("... surrogates not allowed in argument
// '{name}'"). Any other pending exception is left as it is.
void prefix_type_error(const char* argument_name);

// Runs one conversion of a named argument; on failure its TypeError,
// OverflowError or UnicodeEncodeError names the argument. Returns the
// conversion's outcome.
template <class Convert>
bool convert_argument(const char* argument_name, Convert&& convert) {
    if (convert()) return true;
    prefix_type_error(argument_name);
    return false;
}

}  // namespace corvane
