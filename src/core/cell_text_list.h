#pragma once
// The lists of per-cell texts (formulas, hyperlinks): each entry names a cell
// and carries one text and an optional second one. A sheet may carry an
// entry on every data row, so the texts of all entries share one buffer
// instead of costing two allocations each; an entry is read back as a view
// into that buffer, valid until the list changes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// `View` is an aggregate of four members: row, column, text, optional text.
template <class View>
class CellTextList {
public:
    CellTextList() = default;
    CellTextList(std::initializer_list<View> entries) {
        for (const View& entry : entries) push_back(entry);
    }

    // Room for `entries` more entries holding `text_bytes` more bytes of text.
    void reserve(size_t entries, size_t text_bytes) {
        entries_.reserve(entries_.size() + entries);
        texts_.reserve(texts_.size() + text_bytes);
    }

    void push_back(uint64_t row, uint64_t col, std::string_view text,
                   std::optional<std::string_view> second) {
        Entry entry{row, col, texts_.size(), kAbsent};
        texts_.append(text);
        if (second) {
            entry.second_at = texts_.size();
            texts_.append(*second);
        }
        entries_.push_back(entry);
    }

    void push_back(const View& view) {
        const auto& [row, col, text, second] = view;
        push_back(row, col, text, second);
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    uint64_t row_at(size_t i) const { return entries_[i].row; }
    uint64_t col_at(size_t i) const { return entries_[i].col; }
    // The two texts of entry i on their own, for loops that need no more of
    // it than that: cheaper than building the whole entry.
    std::string_view text_at(size_t i) const {
        const Entry& e = entries_[i];
        const uint64_t end = e.second_at != kAbsent ? e.second_at : end_of(i);
        return {texts_.data() + e.text_at, end - e.text_at};
    }
    std::optional<std::string_view> second_at(size_t i) const {
        const Entry& e = entries_[i];
        if (e.second_at == kAbsent) return std::nullopt;
        return std::string_view(texts_.data() + e.second_at, end_of(i) - e.second_at);
    }

    View operator[](size_t i) const {
        const Entry& e = entries_[i];
        return View{e.row, e.col, text_at(i), second_at(i)};
    }

    class const_iterator {
    public:
        const_iterator(const CellTextList* list, size_t i) : list_(list), i_(i) {}
        View operator*() const { return (*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const CellTextList* list_;
        size_t i_;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, entries_.size()}; }

private:
    static constexpr uint64_t kAbsent = UINT64_MAX;

    // An entry's texts end where the next entry's begin: their sizes need
    // no room of their own, which counts when a list holds one per data row.
    struct Entry {
        uint64_t row;
        uint64_t col;
        uint64_t text_at;
        uint64_t second_at;  // kAbsent without a second text; it follows the first
    };

    uint64_t end_of(size_t i) const {
        return i + 1 < entries_.size() ? entries_[i + 1].text_at : texts_.size();
    }

    std::vector<Entry> entries_;
    std::string texts_;
};

}  // namespace corvane
