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

// A pending TypeError becomes TypeError "argument '{name}': {message}" whose
// cause and traceback are those of the original; any other pending exception
// is left as it is, so an OverflowError reaches the caller unprefixed.
void prefix_type_error(const char* argument_name);

// Runs one conversion of a named argument; on failure its TypeError carries
// the argument's name. Returns the conversion's outcome.
template <class Convert>
bool convert_argument(const char* argument_name, Convert&& convert) {
    if (convert()) return true;
    prefix_type_error(argument_name);
    return false;
}

}  // namespace corvane
