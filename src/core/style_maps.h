#pragma once
// Index maps the pipelines build from the style registry and the worksheet
// writers read. Writers never see the registry itself.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace corvane {

struct CellKey {
    uint64_t row;  // one-based sheet row
    uint64_t col;  // zero-based column
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    size_t operator()(const CellKey& k) const noexcept {
        uint64_t h = k.row * 0x9E3779B97F4A7C15ull ^ (k.col + 0x7F4A7C159E3779B9ull);
        h ^= h >> 31;
        return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
};

using ColumnStyleMap = std::unordered_map<uint64_t, uint32_t>;            // column -> xf
using CellStyleMap = std::unordered_map<CellKey, uint32_t, CellKeyHash>;  // cell -> xf
using ConditionalDxfMap = std::unordered_map<size_t, uint32_t>;           // rule position -> dxf

}  // namespace corvane
