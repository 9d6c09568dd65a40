// The sheet-name checks: the length and character rule against a plain
// reference, and the case-blind uniqueness check on the name and on a copy
// with the letter case of its ASCII letters swapped.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/ascii_case.h"
#include "writer/workbook_pipeline.h"

namespace {

// Characters as the limit counts them: every byte but a UTF-8 continuation
// byte begins one, malformed sequences included.
bool reference_valid(std::string_view name) {
    if (name.empty()) return false;
    // Control characters other than tab and line ends, and U+FFFE / U+FFFF,
    // which the file would have to replace.
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(name[i + 2]) == 0xBE || static_cast<unsigned char>(name[i + 2]) == 0xBF))
            return false;
    }
    size_t chars = 0;
    for (unsigned char c : name)
        if (c < 0x80 || c >= 0xC0) ++chars;
    if (chars > 31) return false;
    for (char c : name)
        if (std::string_view("[]':*?/\\").find(c) != std::string_view::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const corvane::Status s = corvane::validate_sheet_name(name);
    if (s.ok() != reference_valid(name)) {
        std::fprintf(stderr, "validate_sheet_name gave %s, the reference the other\n", s.ok() ? "ok" : "an error");
        std::abort();
    }
    if (!s.ok() && s.error().kind != corvane::WriteError::Kind::Validation) std::abort();

    std::vector<corvane::SheetJob> jobs(3);
    jobs[0].name = name;
    jobs[1].name = "~" + name;  // never the same as the first
    jobs[2].name = fuzz::swap_ascii_case(name);
    corvane::SheetNamesSeen seen;
    if (!corvane::check_sheet_name_unused(seen, jobs, 0).ok()) std::abort();
    if (!corvane::check_sheet_name_unused(seen, jobs, 1).ok()) {
        std::fprintf(stderr, "a name and the name after a tilde counted as the same\n");
        std::abort();
    }
    if (corvane::check_sheet_name_unused(seen, jobs, 2).ok()) {
        std::fprintf(stderr, "a name and its case-swapped copy counted as different\n");
        std::abort();
    }
    return 0;
}
