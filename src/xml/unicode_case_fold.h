#pragma once
// Comparing texts without regard to letter case, as spreadsheet programs
// compare sheet names: Unicode simple case folding, code point by code point.

#include <string>
#include <string_view>

namespace corvane {

// The code point a letter folds to (A and a both give a); others unchanged.
char32_t fold_case(char32_t cp);

// The folded code points of a UTF-8 text: two texts that differ only in
// letter case get the same key. A byte that does not begin a well-formed
// sequence stands for itself, kept apart from every code point.
std::u32string case_fold_key(std::string_view utf8);

}  // namespace corvane
