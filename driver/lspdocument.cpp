/*
 * Converts between protocol positions (line, UTF-16 unit) and byte offsets in a document's text,
 * applies range edits, and maps file URIs to paths and back. widthof measures one UTF-8 character
 * in bytes and UTF-16 units, and utf16column and bytecolumn walk a line with it. offsetat combines
 * linestart with bytecolumn, and applyedit calls offsetat for both ends of a range.
 */
#include "driver/lspdocument.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lsp {

namespace {

// How many bytes the UTF-8 character led by `lead` takes, and how many
// UTF-16 units it is; a byte that leads nothing is one of each.
struct width {
    int bytes;
    int units;
};

// Only a valid lead byte followed by enough continuation bytes counts as one character. For
// example, "é" (C3 A9) is two bytes and one unit, and a four-byte character is two units. A stray
// byte, or a sequence cut off by the line's end, counts as one byte and one unit.
width widthof(std::string_view line, std::size_t at) {
    const auto lead = static_cast<unsigned char>(line[at]);
    int bytes = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        bytes = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        bytes = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        bytes = 4;
    if (at + static_cast<std::size_t>(bytes) > line.size()) return {1, 1};
    for (int i = 1; i < bytes; ++i)
        if ((static_cast<unsigned char>(line[at + static_cast<std::size_t>(i)]) & 0xC0) != 0x80)
            return {1, 1};
    return {bytes, bytes == 4 ? 2 : 1};
}

int hexvalue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::size_t> linestart(std::string_view text, int line) {
    std::size_t at = 0;
    for (int l = 0; l < line; ++l) {
        const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
        if (end == nullptr) return std::nullopt;
        at = static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) + 1;
    }
    return at;
}

std::string_view lineof(std::string_view text, int line) {
    const std::optional<std::size_t> start = linestart(text, line);
    if (!start) return {};
    const std::string_view rest = text.substr(*start);
    return rest.substr(0, rest.find('\n'));
}

int utf16column(std::string_view line, int bytecolumn) {
    int units = 0;
    std::size_t at = 0;
    const auto want = static_cast<std::size_t>(std::max(bytecolumn, 0));
    while (at < want && at < line.size()) {
        const width w = widthof(line, at);
        at += static_cast<std::size_t>(w.bytes);
        units += w.units;
    }
    // Columns past the line add one unit per byte: in "ab", byte column 5 gives 2 + 3 = 5 units.
    return units + static_cast<int>(want > at ? want - at : 0);
}

int bytecolumn(std::string_view line, int utf16) {
    int units = 0;
    std::size_t at = 0;
    // A target inside a surrogate pair moves to the end of the whole character. When a four-byte
    // character comes first, unit 1 gives byte 4, because units jumps from 0 to 2.
    while (units < utf16 && at < line.size()) {
        const width w = widthof(line, at);
        at += static_cast<std::size_t>(w.bytes);
        units += w.units;
    }
    return static_cast<int>(at) + std::max(utf16 - units, 0);
}

std::size_t offsetat(std::string_view text, int line, int utf16) {
    // Negative lines and characters count as 0.
    const std::optional<std::size_t> start = linestart(text, std::max(line, 0));
    if (!start) return text.size();
    const std::string_view rest = text.substr(*start);
    const std::string_view content = rest.substr(0, rest.find('\n'));
    const auto column = static_cast<std::size_t>(bytecolumn(content, std::max(utf16, 0)));
    // Clamping to the line's content keeps a character past the end on its own line instead of
    // spilling over the newline.
    return *start + std::min(column, content.size());
}

void applyedit(std::string& text, int fromline, int fromcharacter, int toline, int tocharacter,
               std::string_view with) {
    std::size_t from = offsetat(text, fromline, fromcharacter);
    std::size_t to = offsetat(text, toline, tocharacter);
    // Ordering the offsets keeps a range given end-first from making the replace count underflow.
    if (to < from) std::swap(from, to);
    text.replace(from, to - from, with);
}

std::optional<std::string> pathofuri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), uri.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); }))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    // file://host/path: only the local host.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hexvalue(uri[i + 1]) >= 0 &&
            hexvalue(uri[i + 2]) >= 0) {
            // Only a percent sign followed by two hex digits is decoded; any other one stays in
            // the path as it is.
            path += static_cast<char>(hexvalue(uri[i + 1]) * 16 + hexvalue(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            // A query or fragment ends the path.
            break;
        } else {
            path += uri[i];
        }
    }
    return path;
}

std::string uriofpath(std::string_view path) {
    constexpr std::string_view plain = "-._~/!$&'()*+,;=:@";
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and the characters in plain pass through. Every other byte, including
        // those above 0x7F, becomes %XX from its two nibbles, so a space becomes %20.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            plain.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    return uri;
}

}  // namespace lsp
