#include "xml/hyperlink_target.h"

#include <string>

#include "xml/text.h"

namespace corvane {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters a URI holds as they are: the unreserved ones, the delimiters of
// its parts and the sub-delimiters. A backslash is no URI character, but
// links to files are commonly written as Windows paths (C:\reports\q1.xlsx,
// \\server\share), which spreadsheet programs open as they stand and would
// not find with their separators encoded.
bool allowed_in_uri(char c) {
    if (is_ascii_alnum(c)) return true;
    switch (c) {
        case '\\':
        case '-': case '.': case '_': case '~':
        case ':': case '/': case '?': case '#': case '[': case ']': case '@':
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// A sheet name a reference may hold unquoted: letters, digits, '_' and '.',
// not starting with a digit; non-ASCII letters count as letters.
bool plain_sheet_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x80 && !is_ascii_alnum(c) && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

std::optional<std::string_view> workbook_location(std::string_view url) {
    if (url.starts_with('#')) return url.substr(1);
    if (url.starts_with("internal:")) return url.substr(9);
    return std::nullopt;
}

bool has_external_link(const CellTextList<Hyperlink>& links) {
    for (size_t i = 0; i < links.size(); ++i)
        if (!workbook_location(links.text_at(i))) return true;
    return false;
}

void append_location(ByteBuffer& out, std::string_view location) {
    const size_t bang = location.rfind('!');
    if (bang == std::string_view::npos || location.starts_with('\'') ||
        plain_sheet_name(location.substr(0, bang))) {
        xml_escape(out, location);
        return;
    }
    // Quoted as a formula quotes a sheet name: an apostrophe in it doubled.
    std::string quoted = "'";
    for (char c : location.substr(0, bang)) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += '\'';
    xml_escape(out, quoted);
    xml_escape(out, location.substr(bang));
}

void append_uri(ByteBuffer& out, std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const bool escape_start = c == '%' && i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]);
        if (allowed_in_uri(c) || escape_start) {
            encoded += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0xF];
    }
    xml_escape(out, encoded);
}

}  // namespace corvane
