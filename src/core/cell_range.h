#pragma once
#include <cstdint>

namespace corvane {

// Inclusive rectangle: rows are one-based sheet row numbers, columns zero-based.
struct CellRange {
    uint64_t start_row = 0;
    uint64_t start_col = 0;
    uint64_t end_row = 0;
    uint64_t end_col = 0;
};

// Whether two ranges share at least one cell.
inline bool ranges_overlap(const CellRange& a, const CellRange& b) {
    return a.start_row <= b.end_row && b.start_row <= a.end_row && a.start_col <= b.end_col &&
           b.start_col <= a.end_col;
}

}  // namespace corvane
