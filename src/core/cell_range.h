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

}  // namespace corvane
