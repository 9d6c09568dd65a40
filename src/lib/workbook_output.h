#pragma once
// The last step of every Arrow call: build the workbook with the interpreter
// lock released, then, with the lock back, turn the outcome into the result.

#include "lib/py_ref.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/workbook_pipeline.h"

namespace corvane {

// Writes `jobs` to `file` when given (result None), else into memory (result
// bytes). A WriteError becomes OSError with its text as the only argument.
// Returns null with an exception set on failure. The jobs stay the caller's,
// to be released with the lock held.
PyObject* write_jobs_without_lock(const std::vector<SheetJob>& jobs, uint64_t num_threads,
                                  const std::optional<std::string>& file);

}  // namespace corvane
