#include "core/caller_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Optimal string alignment distance: an adjacent swap counts as one edit,
// the commonest slip after a wrong or missing letter.
size_t edit_distance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> prev2(m + 1), prev(m + 1), row(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], prev2[j - 2] + 1);
        }
        std::swap(prev2, prev);
        std::swap(prev, row);
    }
    return prev[m];
}

}  // namespace

std::string echo(std::string_view text) {
    constexpr size_t kShown = 80;
    std::string out(1, '\'');
    if (text.size() <= kShown) {
        out.append(text);
        out.push_back('\'');
        return out;
    }
    // Cut on a character boundary so the message stays valid UTF-8.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    out.append(text.substr(0, cut));
    out.append("'... (");
    out.append(std::to_string(text.size()));
    out.append(" bytes)");
    return out;
}

std::string closest_name(std::string_view given, std::span<const std::string_view> known) {
    // Texts far longer than any name are no slips, and would only cost time.
    if (given.empty() || given.size() > 64) return {};
    std::string_view best;
    size_t best_distance = SIZE_MAX;
    for (std::string_view name : known) {
        const size_t d = edit_distance(given, name);
        if (d < best_distance) best_distance = d, best = name;
    }
    // Up to a third of the longer name may differ, and at least one letter.
    const size_t allowed = std::max<size_t>(1, std::max(given.size(), best.size()) / 3);
    return best_distance <= allowed ? std::string(best) : std::string();
}

std::string one_of(std::span<const std::string_view> known) {
    std::string out;
    for (size_t i = 0; i < known.size(); ++i) {
        if (i > 0) out += i + 1 == known.size() ? " or " : ", ";
        out += known[i];
    }
    return out;
}

}  // namespace corvane
