#pragma once
// Gives up the interpreter lock for the lifetime of a scope, and takes it back
// on every way out of that scope, exceptions included.

#include "lib/py_ref.h"

namespace corvane {

class InterpreterLockReleased {
public:
    InterpreterLockReleased() : state_(PyEval_SaveThread()) {}
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;
    ~InterpreterLockReleased() { PyEval_RestoreThread(state_); }

private:
    PyThreadState* state_;
};

}  // namespace corvane
