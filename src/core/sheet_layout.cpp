#include "core/sheet_layout.h"

namespace corvane {

std::optional<NameCell> name_above(const std::vector<NameRow>& name_rows, uint64_t col, uint64_t row) {
    // A handful of rows per sheet: walking them from the bottom is enough.
    for (auto it = name_rows.rbegin(); it != name_rows.rend(); ++it) {
        if (it->row > row || col < it->first_col || col > it->last_col()) continue;
        return NameCell{it->row, it->names[col - it->first_col]};
    }
    return std::nullopt;
}

}  // namespace corvane
