/*
 * Turns zero-based column indexes and row numbers into references such as A1, into a buffer or a
 * string.
 */
#include "xml/text.h"

namespace corvane {

size_t column_letters(uint64_t col, char* out) {
    if (col > kMaxColumnIndex) return 0;
    // Bijective base 26: there is no zero digit, so each step borrows one.
    char reversed[kMaxColumnLetters];
    size_t n = 0;
    uint64_t rest = col + 1;
    while (rest > 0) {
        // Column 27 starts with rest 28: 27 gives B and leaves 1, then 0 gives A, and reversing
        // yields AB.
        --rest;
        reversed[n++] = static_cast<char>('A' + rest % 26);
        rest /= 26;
    }
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

std::string column_letters(uint64_t col) {
    char letters[kMaxColumnLetters];
    return std::string(letters, column_letters(col, letters));
}

void append_cell_ref(ByteBuffer& out, uint64_t row, uint64_t col) {
    char* p = out.grow_for(kMaxColumnLetters + kIntTextMax);
    size_t n = column_letters(col, p);
    // The row is written as given, so callers pass it counted from 1.
    n += uint_text(row, p + n);
    out.commit(n);
}

std::string cell_ref(uint64_t row, uint64_t col) {
    char text[kMaxColumnLetters + kIntTextMax];
    size_t n = column_letters(col, text);
    n += uint_text(row, text + n);
    return std::string(text, n);
}

}  // namespace corvane
