/*
 * Checks a custom number-format code in one pass from left to right and reports the first problem
 * as a sentence, or nothing when the code is readable. Each step of the scanner consumes one token
 * and notes in the current section's flags what kind of content it brought. A ';' or the end of
 * the code closes the section, where the flags are tested for kinds that cannot stand together,
 * and a fresh section starts. Two further flags carry context from one token to the next, for
 * fixed denominators and fractions of a second.
 */
#include "xml/number_format_code.h"

#include <cstddef>
#include <cstdio>

#include "xml/text.h"
#include "xml/unicode_props.h"

namespace corvane {

namespace {

// Spreadsheet programs store a code of at most this many UTF-16 units.
constexpr size_t kMaxCodeUnits = 255;
constexpr int kMaxSections = 4;

// Folds ASCII letters only; other bytes, including those of multi-byte UTF-8 characters, come back
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded, so prefix has to be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_with_nocase(a, b); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters a code shows as themselves without quotes.
bool is_plain_literal(char c) {
    switch (c) {
        case ' ': case '$': case '-': case '+': case '/': case '(': case ')': case ':':
        case '!': case '^': case '&': case '\'': case '~': case '{': case '}': case '<':
        case '>': case '=': case ',': case '.':
            return true;
        default:
            return false;
    }
}

// Wraps a message as a filled optional. Throughout the checks a filled optional means an error and
// an empty one means success.
std::optional<std::string> fail(std::string message) { return message; }

// The piece in single quotes, for a message.
std::string quoted(std::string_view piece) {
    std::string text;
    text.reserve(piece.size() + 2);
    text += '\'';
    text += piece;
    text += '\'';
    return text;
}

// The view points at the parameter c, which lives until the other overload has copied it into its
// result.
std::string quoted(char c) { return quoted(std::string_view(&c, 1)); }

// The longest result, 'U+' with eight hex digits and the closing zero, takes 11 of the 16 bytes. A
// tab gives 'U+0009'.
std::string code_point_name(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

// What one section holds, to tell which kind of section it is.
struct Section {
    bool digits = false;   // 0 # ? % and an exponent
    bool date = false;     // y m d h s, era and elapsed-time tokens, AM/PM
    bool text = false;     // @
    bool general = false;  // General
    int colors = 0;
    int conditions = 0;
    int locales = 0;
};

// Accepts the eight colour names and 'color1' to 'color56', in any case.
bool is_color(std::string_view name) {
    static constexpr std::string_view kColors[] = {"black", "blue",    "cyan",  "green",
                                                   "magenta", "red", "white", "yellow"};
    for (std::string_view c : kColors)
        if (equals_nocase(name, c)) return true;
    if (!starts_with_nocase(name, "color")) return false;
    const std::string_view n = name.substr(5);
    // At most two digits and no leading zero: 'color7' passes, 'color07' and 'color100' do not.
    // This also keeps value at 99 or below.
    if (n.empty() || n.size() > 2 || n[0] == '0') return false;
    int value = 0;
    for (char c : n) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 56;
}

// '<100', '>=-1.5', '<>0', '=1e3': a comparison and a decimal number.
bool is_condition(std::string_view b) {
    size_t i = 0;
    // The two-character comparisons are tried first; otherwise '<>0' would match '<' and leave
    // '>0', which is no number.
    if (b.starts_with("<>") || b.starts_with("<=") || b.starts_with(">="))
        i = 2;
    else if (b.starts_with('<') || b.starts_with('>') || b.starts_with('='))
        i = 1;
    else
        return false;
    if (i < b.size() && (b[i] == '-' || b[i] == '+')) ++i;
    const DecimalRun number = decimal_run(b, i);
    // An end equal to the start means that no number follows the comparison, as in '<' or '>=-'.
    if (number.end == i) return false;
    i = number.end;
    if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < b.size() && (b[i] == '-' || b[i] == '+')) ++i;
        const size_t exponent = digit_run(b, i);
        // An 'e' needs at least one digit after it and its optional sign: '=1e3' passes, '=1e'
        // does not.
        if (exponent == 0) return false;
        i += exponent;
    }
    // The number has to reach the end of the bracket, so '<100x' is refused.
    return i == b.size();
}

// '[h]', '[mm]', '[ss]': hours, minutes or seconds counted past their day.
bool is_elapsed(std::string_view b) {
    if (b.empty()) return false;
    const char first = lower(b[0]);
    // The first letter decides and the rest must repeat it in either case: 'hh' and 'Mm' pass,
    // 'hm' does not.
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : b)
        if (lower(c) != first) return false;
    return true;
}

// '[DBNum1]' and '[NatNum12]': numerals of another script.
bool is_numeral_system(std::string_view b) {
    std::string_view rest;
    if (starts_with_nocase(b, "dbnum"))
        rest = b.substr(5);
    else if (starts_with_nocase(b, "natnum"))
        rest = b.substr(6);
    else
        return false;
    // At least one digit is required, and nothing may follow the digits.
    return !rest.empty() && digit_run(rest, 0) == rest.size();
}

// The content of one bracket, between '[' and ']'.
std::optional<std::string> check_bracket(std::string_view b, Section& section) {
    // A leading '$' alone marks a locale bracket; what follows it is not examined.
    if (b.starts_with('$')) {
        if (++section.locales > 1) return fail("A section holds two locale brackets.");
        return std::nullopt;
    }
    if (is_color(b)) {
        if (++section.colors > 1) return fail("A section holds two colours.");
        return std::nullopt;
    }
    if (is_condition(b)) {
        if (++section.conditions > 1) return fail("A section holds two conditions.");
        return std::nullopt;
    }
    // Elapsed time counts as date content, so a digit placeholder in the same section, as in
    // '[h]0', is refused when the section closes.
    if (is_elapsed(b)) {
        section.date = true;
        return std::nullopt;
    }
    // Sets no flag, so a numeral system can stand beside either number or date codes.
    if (is_numeral_system(b)) return std::nullopt;
    std::string message = "The bracket '[";
    message += b;
    message += "]' is no colour, condition, locale or elapsed time.";
    return message;
}

// Runs once a section is complete, because a conflict does not depend on order: '0yyyy' and
// 'yyyy0' fail alike.
std::optional<std::string> check_section_kind(const Section& s, int number, bool last) {
    const std::string which = "Section " + std::to_string(number);
    if (s.date && s.digits) return fail(which + " mixes date or time codes with digit placeholders.");
    if (s.text && (s.digits || s.date || s.general))
        return fail(which + " mixes '@' with number or date codes.");
    if (s.general && (s.digits || s.date)) return fail(which + " mixes General with other number codes.");
    // '0;@' and a lone '@' pass; '@;0' fails because another section follows the text one.
    if (s.text && !last) return fail("'@' may stand only in the last section.");
    return std::nullopt;
}

// Holds a view of the code, which must outlive the scanner, and a position that only moves
// forward, so one object serves one run.
class CodeScanner {
public:
    explicit CodeScanner(std::string_view code) : code_(code) {}

    std::optional<std::string> run() {
        size_t units = 0;
        while (i_ < code_.size()) {
            const size_t at = i_;
            // A successful step moves i_ forward by at least one byte, which is what ends this
            // loop.
            if (auto error = step()) return error;
            // Measured on the token just consumed, so an error inside a token is reported before
            // the length. Quotes, brackets and escapes count too; 255 units pass and 256 fail.
            units += utf16_units(code_.substr(at, i_ - at));
            if (units > kMaxCodeUnits)
                return fail("It is longer than " + std::to_string(kMaxCodeUnits) + " characters.");
        }
        // The last section has no ';' after it, so it is closed here.
        if (auto error = end_section(true)) return error;
        return std::nullopt;
    }

private:
    static size_t utf16_units(std::string_view s) {
        size_t n = 0;
        for (char c : s) {
            const auto b = static_cast<unsigned char>(c);
            // Continuation bytes (10xxxxxx) are skipped, so each code point counts once, at its
            // first byte: the three bytes of the euro sign make one unit.
            if ((b & 0xC0) != 0x80) n += 1;
            if ((b & 0xF8) == 0xF0) n += 1;  // a code point past U+FFFF takes two
        }
        return n;
    }

    // Gives '\0' past the end, so lookahead needs no length test of its own and letter_run stops
    // at the end of the code.
    char peek(size_t ahead = 0) const { return i_ + ahead < code_.size() ? code_[i_ + ahead] : '\0'; }
    std::string_view rest() const { return code_.substr(i_); }

    std::optional<std::string> end_section(bool last) {
        if (auto error = check_section_kind(section_, sections_, last)) return error;
        // Clears the flags and counts, so that what one section holds does not weigh on the next.
        section_ = Section{};
        return std::nullopt;
    }

    // One code point after '\', '_' or '*', taken as it is.
    std::optional<std::string> take_next(char marker) {
        ++i_;
        if (i_ >= code_.size()) return fail(quoted(marker) + " ends the code with nothing after it.");
        // The whole code point is consumed, so the later bytes of a multi-byte character do not
        // reach step() as a token. No flag is set: '\d' is a literal d, not a day.
        const auto d = decode_utf8(rest());
        if (!d) return fail("It holds bytes that are not UTF-8 text.");
        i_ += d->length;
        return std::nullopt;
    }

    std::optional<std::string> quoted_text() {
        // The next '"' closes the text; a backslash inside does not escape it. Everything between
        // is skipped, so a ';' or a letter there has no meaning.
        const size_t end = code_.find('"', i_ + 1);
        if (end == std::string_view::npos) return fail("A '\"' opens a text that no '\"' closes.");
        i_ = end + 1;
        return std::nullopt;
    }

    std::optional<std::string> bracket() {
        const size_t end = code_.find(']', i_ + 1);
        if (end == std::string_view::npos) return fail("A '[' opens a bracket that no ']' closes.");
        // The content excludes both brackets: '[h]' passes on 'h', and '[]' passes on an empty
        // piece that check_bracket refuses.
        const std::string_view content = code_.substr(i_ + 1, end - i_ - 1);
        i_ = end + 1;
        return check_bracket(content, section_);
    }

    // Takes a run such as 'yyyy' or 'Mm' as one token. The caller has made sure that a letter
    // stands at i_.
    void letter_run() {
        const char first = lower(peek());
        while (lower(peek()) == first) ++i_;
        section_.date = true;
    }

    std::optional<std::string> letter() {
        const char c = lower(peek());
        // Tested before the era letters: in '0.00E+00' the 'E+' is an exponent and belongs with
        // digits, while an 'e' without a sign is a date token.
        if (c == 'e' && (peek(1) == '+' || peek(1) == '-')) {
            section_.digits = true;  // the exponent; its digits follow
            i_ += 2;
            return std::nullopt;
        }
        // Has to come before the switch, where 'g' and 'e' would be taken as era tokens and the
        // 'n' then refused.
        if (starts_with_nocase(rest(), "general")) {
            section_.general = true;
            i_ += 7;
            return std::nullopt;
        }
        if (starts_with_nocase(rest(), "am/pm") || starts_with_nocase(rest(), "a/p")) {
            section_.date = true;
            // The token is 5 characters for 'AM/PM' and 3 for 'A/P'.
            i_ += starts_with_nocase(rest(), "am/pm") ? 5 : 3;
            return std::nullopt;
        }
        switch (c) {
            case 'y': case 'm': case 'd': case 'h': case 's':
            case 'e': case 'g': case 'b':  // era year, era name, Buddhist year
                letter_run();
                return std::nullopt;
            default:
                return fail("The letter " + quoted(peek()) +
                            " stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.");
        }
    }

    std::optional<std::string> other() {
        // Receives what the other rules left over: control characters, remaining ASCII marks and
        // everything beyond ASCII.
        const auto d = decode_utf8(rest());
        if (!d) return fail("It holds bytes that are not UTF-8 text.");
        if (d->cp < 0x20 || d->cp == 0x7F)
            return fail("It holds the control character " + code_point_name(d->cp) + ".");
        if (d->cp < 0x80)
            return fail("The character " + quoted(peek()) + " stands outside quotes.");
        // Letters beyond ASCII need quotes just like ASCII ones, while symbols such as the euro
        // sign pass below.
        if (is_alphabetic(d->cp))
            return fail("The letter " + quoted(rest().substr(0, d->length)) +
                        " stands outside quotes; a code quotes its text, as in '0.0 \"kg\"'.");
        i_ += d->length;  // a currency sign or other symbol shows as itself
        return std::nullopt;
    }

    // One token; sets the states that depend on the token before.
    std::optional<std::string> step() {
        const char c = peek();
        // Both flags are copied and then cleared, so they last for one token unless a branch below
        // sets them again.
        const bool was_denominator = in_denominator_;
        const bool was_seconds_point = after_seconds_point_;
        in_denominator_ = false;
        after_seconds_point_ = false;
        if (c == ';') {
            // The count starts at 1, so three ';' make four sections and a fourth one fails.
            if (++sections_ > kMaxSections) return fail("It has more than four sections.");
            ++i_;
            return end_section(false);
        }
        if (c == '"') return quoted_text();
        if (c == '\\' || c == '_' || c == '*') return take_next(c);
        if (c == '[') return bracket();
        if (c == ']') return fail("A ']' closes a bracket that no '[' opened.");
        if (c == '@') {
            section_.text = true;
            ++i_;
            return std::nullopt;
        }
        if (c == '#' || c == '?' || c == '%') {
            section_.digits = true;
            ++i_;
            return std::nullopt;
        }
        if (is_digit(c)) {
            ++i_;
            // In 'ss.00' each zero renews the flag and leaves digits unset, so the section stays a
            // pure time. In '0.00' there is no date content, and the zeros count as digit
            // placeholders.
            if (c == '0' && was_seconds_point) {
                after_seconds_point_ = true;  // tenths, hundredths, thousandths of a second
                return std::nullopt;
            }
            section_.digits = true;
            // In '# ?/16' the '/' admits the 1, and the 1 renews the flag to admit the 6. Any
            // other token ends the denominator.
            if (was_denominator) {
                in_denominator_ = true;  // '# ?/16': a fixed denominator
                return std::nullopt;
            }
            if (c == '0') return std::nullopt;
            return fail("The digit " + quoted(c) +
                        " stands outside quotes; only 0 is a digit placeholder.");
        }
        if (c == '.') {
            // In a time, a point before zeros shows fractions of a second.
            after_seconds_point_ = section_.date;
            ++i_;
            return std::nullopt;
        }
        // Only marks the slash, which is then consumed as a plain literal; in 'm/d' the following
        // letter simply drops the flag.
        if (c == '/') in_denominator_ = true;
        if (is_plain_literal(c)) {
            ++i_;
            return std::nullopt;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return letter();
        return other();
    }

    std::string_view code_;
    // Byte offset of the next token; between steps it stands at the start of a character.
    size_t i_ = 0;
    // Starts at 1 because a code without any ';' is one section.
    int sections_ = 1;
    Section section_;
    bool in_denominator_ = false;      // right after '/' and its digits
    bool after_seconds_point_ = false;  // right after the point of a time and its zeros
};

}  // namespace

std::optional<std::string> number_format_code_error(std::string_view code) {
    // Tested here because the scanner would find nothing wrong with an empty code: its loop would
    // not run and the empty section has no conflict.
    if (code.empty()) return fail("It is empty.");
    return CodeScanner(code).run();
}

}  // namespace corvane
