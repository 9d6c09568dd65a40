#include <string>

#include "writer/workbook_pipeline.h"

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
        return WriteError::validation("Sheet name '" + std::string(name) + "' exceeds 31 chars");
    if (name.find_first_of("[]':*?/\\") != std::string_view::npos)
        return WriteError::validation("Sheet name '" + std::string(name) +
                                      "' contains invalid chars");
    return {};
}

}  // namespace corvane
