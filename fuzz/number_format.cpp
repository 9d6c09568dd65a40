// The number-format code parser and checker: named spellings in any ASCII
// letter case, custom codes kept byte for byte, the code check a pure
// function that never fails without a reason, a code refused exactly when it
// finds one, every accepted code registered once and written escaped into the
// style sheet.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_buffer.h"
#include "xml/number_format.h"
#include "xml/number_format_code.h"
#include "xml/style_registry.h"
#include "xml/text.h"

using namespace corvane;

namespace {

// Aborting makes the fuzzer keep the input. The length is passed along because a code need not end
// in a NUL.
[[noreturn]] void finding(const char* what, std::string_view code) {
    std::fprintf(stderr, "%s: '%.*s'\n", what, static_cast<int>(code.size()), code.data());
    std::abort();
}

// Upper and lower case lie 32 apart in ASCII. Other bytes pass unchanged, so UTF-8 sequences
// survive.
std::string ascii_case(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

// The registry is shared by all the codes of one input, so a code may meet an earlier copy of
// itself or codes registered before it.
void check_code(StyleRegistry& registry, const std::string& text) {
    const std::optional<NumberFormat> parsed = parse_number_format(text);
    if (text.empty()) {
        if (parsed) finding("an empty text gave a format", text);
        return;
    }
    if (!parsed) finding("a text gave no format", text);
    // Letter case never changes what a text names.
    for (const bool upper : {false, true}) {
        const auto other = parse_number_format(ascii_case(text, upper));
        if (std::holds_alternative<NamedFormat>(*other) != std::holds_alternative<NamedFormat>(*parsed) ||
            (std::holds_alternative<NamedFormat>(*parsed) &&
             std::get<NamedFormat>(*other) != std::get<NamedFormat>(*parsed)))
            finding("the letter case changed what the text names", text);
    }
    // Taken before the code is resolved, so that a refusal can be shown to have added nothing.
    const size_t known = registry.custom_num_fmts.size();
    const StyleIndexOrError id = resolve_number_format(registry, *parsed);
    // Named formats have a fixed id and none of the custom-code rules below apply to them.
    if (const auto* named = std::get_if<NamedFormat>(&*parsed)) {
        if (std::get<uint32_t>(id) != named_format_id(*named)) finding("a named format got another id", text);
        return;
    }
    const std::string& code = std::get<CustomFormat>(*parsed).code;
    if (code != text) finding("a custom code was not kept as written", text);
    const std::optional<std::string> reason = number_format_code_error(code);
    if (reason && reason->empty()) finding("a code refused without a reason", code);
    // One form returns true for a good code, the other a reason for a bad one, so equal truth
    // values mean that they contradict each other.
    if (is_number_format_code(code) == reason.has_value()) finding("the two forms of the code check disagree", code);
    // The result holds either a message, when the code was refused, or an id.
    if (const auto* message = std::get_if<std::string>(&id)) {
        if (!reason) finding("a code the check accepts was refused", code);
        if (message->find("'" + code + "'") == std::string::npos || message->find(*reason) == std::string::npos)
            finding("the message does not name the code and the reason", code);
        if (registry.custom_num_fmts.size() != known) finding("a refused code was registered", code);
        return;
    }
    if (reason) finding("a code the check refuses was registered", code);
    const uint32_t got = std::get<uint32_t>(id);
    // Resolving the same code a second time must find the first entry, not add another.
    if (got < 178 || std::get<uint32_t>(resolve_number_format(registry, *parsed)) != got)
        finding("a custom code did not keep one id of 178 or more", code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A fresh registry for each input keeps a finding reproducible from that input alone.
    StyleRegistry registry;
    while (in.remaining_bytes() > 0) check_code(registry, in.ConsumeRandomLengthString(64));
    const ByteBuffer styles = write_styles_xml(registry);
    for (const CustomNumFmt& f : registry.custom_num_fmts) {
        ByteBuffer attribute;
        // Both quotes are part of the searched text, so the code 0 is not taken as found inside
        // formatCode="0.00".
        attribute.lit("formatCode=\"");
        xml_escape(attribute, f.code);
        attribute.lit("\"");
        if (styles.view().find(attribute.view()) == std::string_view::npos)
            finding("a registered code is not in the style sheet, escaped", f.code);
    }
    return 0;
}
