#pragma once
// Binds a fast-call argument vector to a parameter list by the interpreter's
// ordinary rules, refusing bad calls in the interpreter's own wording.

#include "lib/py_ref.h"

#include <cstddef>
#include <span>

namespace corvane {

// Every parameter may be given by position or by name; the first `required`
// have no default.
struct FunctionSignature {
    const char* name;
    std::span<const char* const> params;
    size_t required;
};

// Fills `bound` (one slot per parameter) with the values of the call, borrowed
// from the argument vector; a parameter that was not given stays null.
// Returns false with TypeError set for a missing required argument, an
// unexpected keyword, two values for one parameter or too many positional
// arguments, checked in the order the interpreter checks them.
bool bind_arguments(const FunctionSignature& signature, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames, std::span<PyObject*> bound);

}  // namespace corvane
