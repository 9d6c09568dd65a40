/*
 * Turns UTF-8 text into a comparison key, decoding one code point at a time and folding it through
 * a table of runs. A byte the decoder refuses gets a key value of its own and the scan goes on.
 */
#include "xml/unicode_case_fold.h"

#include <algorithm>
#include <iterator>

#include "xml/unicode_case_fold_table.h"
#include "xml/unicode_props.h"

namespace corvane {

namespace {

// Past the last code point, so a stray byte never meets a real character.
constexpr char32_t kStrayByteBase = 0x110000;

}  // namespace

char32_t fold_case(char32_t cp) {
    using unicode_case_fold::FoldRun;
    using unicode_case_fold::kFoldRuns;
    auto it = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), cp,
                               [](char32_t c, const FoldRun& r) { return c < r.first; });
    if (it == std::begin(kFoldRuns)) return cp;
    const FoldRun& run = *std::prev(it);
    // With first 0x100 and stride 2, a run folds 0x102 but leaves 0x101 unchanged.
    if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
    return static_cast<char32_t>(static_cast<int64_t>(cp) + run.delta);
}

std::u32string case_fold_key(std::string_view utf8) {
    std::u32string key;
    key.reserve(utf8.size());
    while (!utf8.empty()) {
        if (auto d = decode_utf8(utf8)) {
            key.push_back(fold_case(d->cp));
            utf8.remove_prefix(d->length);
        } else {
            // Byte 0xFF becomes 0x1100FF, and dropping just one byte lets decoding resume at the
            // next.
            key.push_back(kStrayByteBase + static_cast<unsigned char>(utf8.front()));
            utf8.remove_prefix(1);
        }
    }
    return key;
}

}  // namespace corvane
