#include "writer/table_columns.h"

#include <set>

#include "xml/unicode_case_fold.h"

namespace corvane {

std::vector<std::string> table_column_names(const std::vector<std::string_view>& headers) {
    // Every given name is reserved up front, so that a name made up for an
    // earlier column never takes the one a later column brings.
    std::set<std::u32string> given;
    for (std::string_view h : headers)
        if (!h.empty()) given.insert(case_fold_key(h));
    std::set<std::u32string> used;
    auto free = [&](const std::string& name) {
        const std::u32string key = case_fold_key(name);
        return !used.contains(key) && !given.contains(key);
    };
    std::vector<std::string> names;
    names.reserve(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        std::string name(headers[i]);
        if (name.empty()) {
            uint64_t n = i + 1;
            while (!free("Column" + std::to_string(n))) ++n;
            name = "Column" + std::to_string(n);
        } else if (used.contains(case_fold_key(name))) {
            uint64_t n = 2;
            while (!free(name + std::to_string(n))) ++n;
            name += std::to_string(n);
        }
        used.insert(case_fold_key(name));
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace corvane
