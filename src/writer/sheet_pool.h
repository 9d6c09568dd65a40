#pragma once
// Runs one task per sheet on exactly `threads` worker threads and keeps the
// results in sheet order, whatever order they finish in.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace corvane {

// Calls task(i) for i in [0, count) on `threads` workers. Returns the
// system's error when the threads cannot be started; tasks themselves report
// through what they capture.
std::optional<std::error_code> run_sheet_tasks(size_t count, unsigned threads,
                                           const std::function<void(size_t)>& task);

}  // namespace corvane
