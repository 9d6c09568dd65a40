#pragma once
// Everything that happens to a workbook once its arguments are plain records:
// sheet-name checks, style registration, every part in its numbering, and the
// archive. Shared by the single- and multi-sheet calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/sheet_options.h"
#include "core/write_error.h"

namespace corvane {

struct SheetJob {
    std::string name;
    ArrowTable data;
    SheetOptions options;
};

// Refuses names over 31 characters or holding any of [ ] ' : * ? / \ .
Status validate_sheet_name(std::string_view name);

// Writes the workbook to `file` when given (the result is then empty), else
// returns the archive bytes. Runs without the interpreter lock.
Result<ByteBuffer> write_workbook(const std::vector<SheetJob>& jobs, unsigned num_threads,
                                  const std::optional<std::string>& file);

}  // namespace corvane
