#pragma once

#include <string>

namespace fuzz {

// The text with the case of its ASCII letters swapped; other bytes unchanged.
inline std::string swap_ascii_case(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

}  // namespace fuzz
