#include <string>

#include "writer/workbook_pipeline.h"
#include "core/caller_text.h"
#include "xml/unicode_case_fold.h"

namespace corvane {

namespace {

// Unicode scalar values in a UTF-8 text: every byte that does not continue a
// sequence starts one.
size_t count_scalar_values(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

Status validate_sheet_name(std::string_view name) {
    if (count_scalar_values(name) > 31)
        return WriteError::validation("Sheet name " + echo(name) + " exceeds 31 chars");
    if (name.find_first_of("[]':*?/\\") != std::string_view::npos)
        return WriteError::validation("Sheet name " + echo(name) + " contains invalid chars");
    return {};
}

// Spreadsheet programs refuse or rename a sheet whose name another sheet
// already has in any letter case, so such a workbook is not written at all.
Status check_sheet_name_unused(SheetNamesSeen& seen, const std::vector<SheetJob>& jobs, size_t index) {
    const std::string& name = jobs[index].name;
    auto [it, added] = seen.positions.try_emplace(case_fold_key(name), index);
    if (added) return {};
    const size_t earlier = it->second;
    return WriteError::validation("Sheet name " + echo(name) + " is already taken by sheet " +
                                  std::to_string(earlier + 1) + " (" + echo(jobs[earlier].name) +
                                  "); sheet names must differ in more than letter case");
}

}  // namespace corvane
