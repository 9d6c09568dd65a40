#pragma once
// Everything that happens to a workbook once its arguments are plain records:
// sheet checks, style registration, every part in its numbering, and the
// archive. Shared by the single-sheet, multi-sheet and legacy calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/legacy_cell.h"
#include "core/sheet_options.h"
#include "core/write_error.h"
#include "writer/zip_archive.h"

namespace corvane {

struct SheetJob {
    std::string name;
    ArrowTable data;
    SheetOptions options;
    // A legacy sheet: columns of plain values in place of `data`. Of its
    // options only the charts apply.
    std::optional<std::vector<LegacyColumn>> legacy_columns;
};

// Refuses the empty name, names over 31 characters, and names holding any of
// [ ] ' : * ? / \ or a character XML cannot carry (control characters but
// tab, line feed and carriage return).
Status validate_sheet_name(std::string_view name);

// The names of the sheets checked so far, compared as spreadsheet programs
// compare them: without regard to letter case.
struct SheetNamesSeen {
    std::unordered_map<std::u32string, size_t> positions;  // folded name -> index in the list
};

// Refuses the name of sheet `index` of `jobs` when an earlier sheet has it,
// letter case aside; otherwise remembers it.
Status check_sheet_name_unused(SheetNamesSeen& seen, const std::vector<SheetJob>& jobs, size_t index);

// Writes the workbook to `file` when given (the result is then empty), else
// returns the archive bytes. With num_threads of 2 or more, several sheets
// are generated side by side. Runs without the interpreter lock.
Result<ArchivePieces> write_workbook(const std::vector<SheetJob>& jobs, uint64_t num_threads,
                                     const std::optional<std::string>& file);

}  // namespace corvane
