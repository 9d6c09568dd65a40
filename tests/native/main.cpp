/*
 * Runs the registered cases one after another and turns the result into the exit code. A case
 * fails when g_failures moved while its body ran, so several failed checks in one body count as
 * one failed case.
 */
#include <cstdio>
#include <cstring>

#include "check.h"

namespace native_test {

std::vector<Case>& registry() {
    // Created at first use, so registrars in other files can run in whatever order.
    static std::vector<Case> cases;
    return cases;
}

static int g_failures = 0;
static const char* g_current = "";

void record_failure(const char* file, int line, const std::string& what) {
    ++g_failures;
    std::printf("FAIL %s\n  %s:%d: %s\n", g_current, file, line, what.c_str());
}

}  // namespace native_test

// Usage: corvane_native_tests [substring]  — runs the cases whose name contains it.
int main(int argc, char** argv) {
    using namespace native_test;
    int passed = 0, failed = 0;
    for (const auto& c : registry()) {
        if (argc > 1 && !std::strstr(c.name, argv[1])) continue;
        g_current = c.name;
        int before = g_failures;
        c.body();
        if (g_failures == before) ++passed; else ++failed;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
