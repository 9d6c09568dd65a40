#include <string>

#include "check.h"
#include "writer/workbook_pipeline.h"

using namespace corvane;

TEST_CASE("validate_sheet_name accepts and refuses") {
    struct Case {
        std::string name;
        const char* error;  // nullptr: accepted
    };
    const std::string cyrillic20 = [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "\xD0\x96";  // 40 bytes, 20 characters
        return s;
    }();
    const Case cases[] = {
        {"", nullptr},
        {"Sheet1", nullptr},
        {std::string(31, 'x'), nullptr},
        {cyrillic20, nullptr},
        {"a&b<c>\"", nullptr},
        {std::string(32, 'x'), "Sheet name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' exceeds 31 chars"},
        {"a/b", "Sheet name 'a/b' contains invalid chars"},
        {"it's", "Sheet name 'it's' contains invalid chars"},
        {"[x]", "Sheet name '[x]' contains invalid chars"},
        {"a:b", "Sheet name 'a:b' contains invalid chars"},
        {"a*b", "Sheet name 'a*b' contains invalid chars"},
        {"a?b", "Sheet name 'a?b' contains invalid chars"},
        {"a\\b", "Sheet name 'a\\b' contains invalid chars"},
        // Length is tested before the characters.
        {std::string(32, '/'), "Sheet name '////////////////////////////////' exceeds 31 chars"},
    };
    for (const auto& c : cases) {
        Status s = validate_sheet_name(c.name);
        if (!c.error) {
            CHECK(s.ok());
        } else {
            CHECK(!s.ok());
            if (!s.ok()) {
                CHECK(s.error().kind == WriteError::Kind::Validation);
                CHECK_EQ(s.error().message, std::string(c.error));
            }
        }
    }
}
