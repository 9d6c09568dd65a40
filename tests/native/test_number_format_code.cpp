/*
 * Tests the check on spreadsheet number format codes from three sides: codes it must accept, codes
 * it must refuse and the length at which it stops accepting. Two tables drive the first two tests,
 * which send every entry through number_format_code_error, where an empty optional means the code
 * is readable and a string says what is wrong. The length test calls is_number_format_code
 * instead, since a plain yes or no is enough there. The tests share just the constant tables, so a
 * new case is one more table line and the order of the tests does not matter.
 */
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "xml/number_format_code.h"

using namespace corvane;

namespace {

// The built-in formats of the file format (ids 0 to 49, both the standard's
// and the spreadsheet programs' own spelling of those that differ), then
// custom codes found in real workbooks.
const char* const kReadable[] = {
    "General", "0", "0.00", "#,##0", "#,##0.00",
    "$#,##0_);($#,##0)", "$#,##0_);[Red]($#,##0)", "$#,##0.00_);($#,##0.00)",
    "$#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/?\?",
    "mm-dd-yy", "m/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM",
    "h:mm", "h:mm:ss", "m/d/yy h:mm", "m/d/yyyy h:mm",
    "[$-404]e/m/d", "[$-411]ge.m.d", "[$-411]ggge\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"",
    "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"", "hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"",
    "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;(#,##0.00)", "#,##0.00;[Red](#,##0.00)",
    "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)", "#,##0.00_);[Red](#,##0.00)",
    "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
    "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
    "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",
    "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",
    "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
    "mm:ss", "[h]:mm:ss", "mmss.0", "mm:ss.0", "##0.0E+0", "@",
    // Custom codes.
    "yyyy", "mmmm", "dddd", "mmm yyyy", "dd mmm yyyy", "mmm-yyyy", "YYYY-MM-DD", "dd.mm.yyyy",
    "dddd, mmmm dd, yyyy", "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "[$-x-sysdate]dddd, mmmm dd, yyyy",
    "hh:mm:ss.000", "[mm]:ss", "[ss]", "[hh]:mm", "mmmmm", "a/p", "am/pm h", "yy", "d",
    "#,##0.00 \"USD\"", "\"$\"#,##0.00", "\\$#,##0", "0.0 \"kg\"", "0.0,,\"M\"", "#,##0,\"K\"",
    "[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", "[<=9999999]###-####;(###) ###-####",
    "000-00-0000", "00000-0000", "[Blue][>=100]0;[Red][<0]0;0", "[<0][Red]0", "[=0]\"zero\";General",
    "[Color10]0.00", "[RED]0", ";;;", "0;-0;;@", "0.00_);[Red](0.00)", "0.000E+00", "0.0e-0",
    "# ?/8", "# ?\?/100", "?/?", "0 ?/?", "0.0%", "\"Total: \"@", "@\" units\"", "General\" kg\"",
    "[Red]General", "#,##0.00 [$\xE2\x82\xAC-407]", "[$\xE2\x82\xAC-2] #,##0.00", "[$USD] #,##0",
    "\xE2\x82\xAC #,##0", "#,##0 \xE2\x82\xAC", "\xC2\xA5#,##0",
    "_-* #,##0.00 \xE2\x82\xAC_-;-* #,##0.00 \xE2\x82\xAC_-;_-* \"-\"?? \xE2\x82\xAC_-;_-@_-",
    "# ##0,00", "#\xC2\xA0##0", "\xD9\xA0.\xD9\xA0", "mmm\xE3\x80\x80yyyy", "[DBNum1]0", "[NatNum1]0",
    "0*-", "* #,##0", "\\a0", "0 \\k\\g", "(0)", "+0;-0;0", "{0}", "0!", "0^", "0~", "0&", "0'",
    "0<>=", "   ", " ", "-",
};

// Pairs a code that must be refused with the start of the message expected for it.
struct Refused {
    const char* code;
    // Compared as a prefix, so an entry may stop early, as those without a full stop do, and leave
    // the rest of the message free to change.
    const char* reason;
};

// Where several characters could be blamed, the first refused one from the left is expected:
// "General Format" gets past General and stops at 'F', and "0.05" gets past its zeros and stops at
// '5'. Sections count from 1, so "0;hh:mm #" blames section 2. The UTF-8 cases cover a stray
// continuation byte, a cut-off sequence, an overlong form (C0 AF) and an encoded surrogate (ED A0
// 80).
const Refused kRefused[] = {
    {"decimal1", "The letter 'c' stands outside quotes"},
    {"currency0", "The letter 'c' stands outside quotes"},
    {"percentage2", "The letter 'p' stands outside quotes"},
    {"date_iso", "The letter 'a' stands outside quotes"},
    {"General Format", "The letter 'F' stands outside quotes"},
    {"0.0 kg", "The letter 'k' stands outside quotes"},
    {"Currency", "The letter 'C' stands outside quotes"},
    {"\xC3\xA9t\xC3\xA9", "The letter '\xC3\xA9' stands outside quotes"},
    {"\xE6\x97\xA5\xE4\xBB\x98", "The letter '\xE6\x97\xA5' stands outside quotes"},
    {"\xE2\x84\xAA", "The letter '\xE2\x84\xAA' stands outside quotes"},  // KELVIN SIGN
    {"0.0 \"kg", "A '\"' opens a text that no '\"' closes."},
    {"[Red0", "A '[' opens a bracket that no ']' closes."},
    {"0]", "A ']' closes a bracket that no '[' opened."},
    {"[Purple]0", "The bracket '[Purple]' is no colour"},
    {"[Color57]0", "The bracket '[Color57]' is no colour"},
    {"[Color0]0", "The bracket '[Color0]' is no colour"},
    {"[>]0", "The bracket '[>]' is no colour"},
    {"[>1x]0", "The bracket '[>1x]' is no colour"},
    {"[hm]", "The bracket '[hm]' is no colour"},
    {"[]0", "The bracket '[]' is no colour"},
    {"[Red][Blue]0", "A section holds two colours."},
    {"[<1][>0]0", "A section holds two conditions."},
    {"[$-409][$-407]0", "A section holds two locale brackets."},
    {"0;0;0;@;0", "It has more than four sections."},
    {"0\\", "'\\' ends the code with nothing after it."},
    {"0_", "'_' ends the code with nothing after it."},
    {"0*", "'*' ends the code with nothing after it."},
    {"yyyy 0", "Section 1 mixes date or time codes with digit placeholders."},
    {"0;hh:mm #", "Section 2 mixes date or time codes with digit placeholders."},
    {"0 @", "Section 1 mixes '@' with number or date codes."},
    {"General 0", "Section 1 mixes General with other number codes."},
    {"@;0", "'@' may stand only in the last section."},
    {"0.05", "The digit '5' stands outside quotes"},
    {"12", "The digit '1' stands outside quotes"},
    {"0|0", "The character '|' stands outside quotes."},
    {"0`", "The character '`' stands outside quotes."},
    {"0\t", "It holds the control character U+0009."},
    {"\t\n", "It holds the control character U+0009."},
    {"yyyy\x80", "It holds bytes that are not UTF-8 text."},
    {"yy\xC3", "It holds bytes that are not UTF-8 text."},
    {"\xC0\xAF", "It holds bytes that are not UTF-8 text."},
    {"\xED\xA0\x80", "It holds bytes that are not UTF-8 text."},
    {"", "It is empty."},
};

}  // namespace

TEST_CASE("number format codes: built-in and common custom codes are readable") {
    for (const char* code : kReadable) {
        // Both sides carry the code itself, so a failed comparison shows which entry was refused
        // and with what message.
        CHECK_EQ(std::string(code) + ": " + number_format_code_error(code).value_or("readable"),
                 std::string(code) + ": readable");
    }
}

TEST_CASE("number format codes: unreadable codes say what is wrong") {
    for (const Refused& r : kRefused) {
        const std::optional<std::string> error = number_format_code_error(r.code);
        CHECK(error.has_value());
        // Cutting the message to the length of the reason makes this a prefix comparison; a
        // message shorter than the reason still fails. The guard keeps an empty optional from
        // being read when a code was wrongly accepted.
        if (error) CHECK_EQ(error->substr(0, std::string_view(r.reason).size()), std::string(r.reason));
    }
}

TEST_CASE("number format codes: at most 255 characters") {
    // Zeros are valid placeholders, so length alone decides between this line and the next.
    CHECK(is_number_format_code(std::string(255, '0')));
    CHECK(!is_number_format_code(std::string(256, '0')));
    // A code point past U+FFFF counts twice, as spreadsheet programs count it.
    std::string quoted = "\"" + std::string(251, 'a');
    // One quote, 251 letters, two for the emoji and the closing quote make 1 + 251 + 2 + 1 = 255,
    // which just fits. In bytes it is 257, so a check that counted bytes would refuse it.
    CHECK(is_number_format_code(quoted + "\xF0\x9F\x98\x80\""));
    // One letter more makes 256. A check that counted code points would see 255 here and wrongly
    // accept it.
    CHECK(!is_number_format_code(quoted + "a\xF0\x9F\x98\x80\""));
}
