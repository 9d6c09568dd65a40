/*
 * Test bodies reach the shared list through constructors of static objects, which run before main,
 * and leave it when main calls them. Checks report through record_failure and return, so a body
 * that goes on to index something must guard it itself.
 */
#pragma once
// A minimal unit-test registry for the plain C++ units (no Python involved).
// Each TEST_CASE registers a function; CHECK records a failure and goes on.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace native_test {

struct Case {
    const char* name;
    std::function<void()> body;
};

std::vector<Case>& registry();
void record_failure(const char* file, int line, const std::string& what);

struct Registrar {
    Registrar(const char* name, std::function<void()> body) {
        registry().push_back({name, std::move(body)});
    }
};

template <class A, class B>
void check_equal(const A& a, const B& b, const char* expr, const char* file, int line) {
    if (!(a == b)) {
        std::ostringstream os;
        os << expr << "\n      got:      " << a << "\n      expected: " << b;
        record_failure(file, line, os.str());
    }
}

}  // namespace native_test

// Two steps let __LINE__ expand to its number before ## pastes it; two TEST_CASE uses on one line
// would therefore clash.
#define NT_CONCAT2(a, b) a##b
#define NT_CONCAT(a, b) NT_CONCAT2(a, b)
#define TEST_CASE(name)                                                          \
    static void NT_CONCAT(nt_case_, __LINE__)();                                 \
    static native_test::Registrar NT_CONCAT(nt_reg_, __LINE__)(name, NT_CONCAT(nt_case_, __LINE__)); \
    static void NT_CONCAT(nt_case_, __LINE__)()
#define CHECK(cond) \
    do { if (!(cond)) native_test::record_failure(__FILE__, __LINE__, #cond); } while (0)
#define CHECK_EQ(a, b) native_test::check_equal((a), (b), #a " == " #b, __FILE__, __LINE__)
