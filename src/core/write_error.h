#pragma once
// The failure value of every step that runs without the interpreter lock.

#include <string>
#include <utility>
#include <variant>

namespace corvane {

struct WriteError {
    enum class Kind { Io, Validation };
    Kind kind;
    std::string message;
    // For a failure the system reported: its error number, and the path it
    // concerns when there is one, so that the caller gets the matching
    // OSError subclass with errno, strerror and filename set.
    int system_errno = 0;
    std::string path;

    static WriteError io(std::string m) { return {Kind::Io, std::move(m), 0, {}}; }
    static WriteError validation(std::string m) { return {Kind::Validation, std::move(m), 0, {}}; }
    static WriteError system(int code, std::string m, std::string path = {}) {
        return {Kind::Io, std::move(m), code, std::move(path)};
    }

    // "IO error: {}" or "Validation error: {}", the text the caller sees.
    std::string text() const {
        return (kind == Kind::Io ? "IO error: " : "Validation error: ") + message;
    }
};

// Either a value or a WriteError; the small subset of std::expected we need.
template <class T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(WriteError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const WriteError& error() const { return std::get<1>(v_); }
    WriteError& error() { return std::get<1>(v_); }

private:
    std::variant<T, WriteError> v_;
};

// Result of a step that produces nothing but may fail.
struct Status {
    Status() = default;
    Status(WriteError e) : error_(std::move(e)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const WriteError& error() const { return error_; }

private:
    WriteError error_{WriteError::Kind::Io, {}, 0, {}};
    bool failed_ = false;
};

}  // namespace corvane
