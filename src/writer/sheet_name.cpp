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

// Control characters other than tab, line feed and carriage return, and
// U+FFFE/U+FFFF, have no place in the workbook part, whose text would carry
// U+FFFD in their stead: two names that differ only there would become one
// name twice.
bool has_character_xml_cannot_carry(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
        if (c == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(name[i + 2]) & 0xFE) == 0xBE)
            return true;
    }
    return false;
}

}  // namespace

Status validate_sheet_name(std::string_view name) {
    // Spreadsheet programs take a sheet without a name for a damaged file.
    if (name.empty()) return WriteError::validation("Sheet name '' is empty");
    if (count_scalar_values(name) > 31)
        return WriteError::validation("Sheet name " + echo(name) + " exceeds 31 chars");
    if (name.find_first_of("[]':*?/\\") != std::string_view::npos || has_character_xml_cannot_carry(name))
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
