#pragma once
// The last step of every Arrow call: build the workbook with the interpreter
// lock released, then, with the lock back, turn the outcome into the result.

#include "lib/py_ref.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/pending_error.h"
#include "writer/workbook_pipeline.h"

namespace corvane {

// The sheets of one call, released with the lock held. Their Arrow data
// holds the producers' release callbacks, which run as the jobs go: a failed
// call's exception is kept across them.
class CallJobs {
public:
    explicit CallJobs(size_t count) : jobs(count) {}
    ~CallJobs() {
        PendingErrorKept kept;
        jobs.clear();
    }
    CallJobs(const CallJobs&) = delete;
    CallJobs& operator=(const CallJobs&) = delete;

    std::vector<SheetJob> jobs;
};

// Writes `jobs` to `file` when given (result None), else into memory (result
// bytes). A WriteError becomes OSError with its text; one the system reported
// becomes the OSError subclass of its errno, with strerror and filename set.
// Picture files are read first; a picture whose file cannot be read is left
// out with a warning once the lock is back. Returns null with an exception
// set on failure. The jobs stay the caller's, to be released with the lock held.
PyObject* write_jobs_without_lock(std::vector<SheetJob>& jobs, uint64_t num_threads,
                                  const std::optional<std::string>& file);

}  // namespace corvane
