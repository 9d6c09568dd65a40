#pragma once
// Growable byte buffer that every XML writer appends into. Unlike std::string it
// never zero-fills what it reserves, and it hands out raw space so that numbers
// and cell references can be formatted in place.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace corvane {

class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(size_t capacity) { reserve(capacity); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    ByteBuffer& operator=(ByteBuffer&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
        }
        return *this;
    }
    ~ByteBuffer() { std::free(data_); }

    const char* data() const { return data_; }
    char* data() { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }
    void clear() { size_ = 0; }

    void reserve(size_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }

    // Gives back the room beyond the content; a failed shrink keeps the old block.
    void shrink_to_fit() {
        if (size_ == capacity_) return;
        if (size_ == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        if (void* p = std::realloc(data_, size_)) {
            data_ = static_cast<char*>(p);
            capacity_ = size_;
        }
    }

    // Space for at least n more bytes; write into it, then commit() what was used.
    char* grow_for(size_t n) {
        if (capacity_ - size_ < n) reallocate(next_capacity(n));
        return data_ + size_;
    }
    void commit(size_t n) { size_ += n; }

    void append(std::string_view s) {
        char* p = grow_for(s.size());
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
        size_ += s.size();
    }
    void append(const char* p, size_t n) { append(std::string_view(p, n)); }
    void push_back(char c) {
        *grow_for(1) = c;
        ++size_;
    }

    // Literal text whose length is known at compile time.
    template <size_t N>
    void lit(const char (&s)[N]) {
        char* p = grow_for(N - 1);
        std::memcpy(p, s, N - 1);
        size_ += N - 1;
    }

private:
    size_t next_capacity(size_t n) const {
        size_t want = size_ + n;
        size_t doubled = capacity_ + capacity_ / 2 + 64;
        return want > doubled ? want : doubled;
    }
    void reallocate(size_t capacity) {
        if (size_ == 0 && data_) {
            // realloc would copy the whole old block, though nothing in it counts.
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
        }
        void* p = std::realloc(data_, capacity);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace corvane
