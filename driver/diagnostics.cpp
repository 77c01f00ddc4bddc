#include "driver/diagnostics.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// The text of the notation message between "ERROR: " and " at character".
std::string baremessage(const std::string& line) {
    constexpr std::string_view head = "ERROR: ";
    const std::size_t start = line.rfind(head, 0) == 0 ? head.size() : 0;
    const std::size_t end = line.rfind(" at character ");
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Messages whose position holds the character that is wrong. "pitch out of
// range" stands after the note, where the character says nothing.
bool pointsatcharacter(std::string_view message) { return message != "pitch out of range"; }

// The character at a 0-based line and character of a text; nothing past
// its end.
std::optional<char> characterat(const std::string& text, int line, int character) {
    std::size_t at = 0;
    for (int l = 0; l < line; ++l) {
        at = text.find('\n', at);
        if (at == std::string::npos) return std::nullopt;
        ++at;
    }
    if (character < 0) return std::nullopt;
    const std::size_t index = at + static_cast<std::size_t>(character);
    const std::size_t lineend = text.find('\n', at);
    if (index >= text.size() || (lineend != std::string::npos && index > lineend))
        return std::nullopt;
    return text[index];
}

std::string hexbyte(char c) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned char>(c));
    return text.data();
}

// A character that does not show itself, in words; "" for one that does.
std::string inwords(char c) {
    switch (c) {
    case '\r': return "carriage return (a Windows line end?)";
    case '\t': return "tab (indent with blanks)";
    case '\n': return "line end";
    case ' ': return "blank";
    case '\0': return "NUL byte";
    default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "control character " + hexbyte(c);
    if (byte >= 0x80) return "byte " + hexbyte(c) + " (not plain ASCII)";
    return "";
}

// The character as the gnu form quotes it: 'x', '\r', '\t', '\''.
std::string quoted(char c) {
    switch (c) {
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\n': return "'\\n'";
    case '\\': return "'\\\\'";
    case '\'': return "'\\''";
    default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return "'\\x" + hexbyte(c).substr(2) + "'";
    return std::string("'") + c + "'";
}

std::string jsonstring(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                // Bytes outside plain ASCII as their Latin-1 code points, so
                // that every line is valid JSON whatever the tune holds.
                std::array<char, 8> escape{};
                std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
                out += escape.data();
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// What a folder error's plain line says, and of which file.
struct folderproblem {
    std::string file;
    std::string message;
};

folderproblem folderproblemof(const std::string& plain, const std::string& tunedir) {
    struct form {
        std::string_view prefix;
        std::string_view infix;  // between the message and the path, or ""
        std::string_view message;
    };
    static constexpr std::array<form, 3> byprefix = {{
        {"ERROR- Failed to find file ", "", "missing file"},
        {"ERROR- Failed to read file ", "", "the file could not be read"},
        {"ERROR- File larger than ", " bytes: ", ""},
    }};
    for (const form& f : byprefix) {
        if (plain.rfind(f.prefix, 0) != 0) continue;
        const std::string rest = plain.substr(f.prefix.size());
        if (f.infix.empty()) return {rest, std::string(f.message)};
        const std::size_t at = rest.find(f.infix);
        if (at == std::string::npos) break;
        return {rest.substr(at + f.infix.size()),
                "larger than " + rest.substr(0, at) + " bytes, the most a tune file may hold"};
    }
    constexpr std::string_view errorhead = "ERROR- ";
    constexpr std::string_view infile = " in file ";
    const std::size_t at = plain.rfind(infile);
    if (plain.rfind(errorhead, 0) == 0 && at != std::string::npos) {
        std::string message = plain.substr(errorhead.size(), at - errorhead.size());
        if (!message.empty()) message[0] = static_cast<char>(std::tolower(message[0]));
        return {plain.substr(at + infile.size()), message};
    }
    // The folder itself, as with a path that is too long.
    return {tunedir, plain};
}

}  // namespace

std::optional<diagnosticformat> diagnosticformatnamed(std::string_view name) {
    if (name == "plain") return diagnosticformat::plain;
    if (name == "gnu") return diagnosticformat::gnu;
    if (name == "json") return diagnosticformat::json;
    return std::nullopt;
}

std::string tunefile(const std::string& tunedir, const std::string& name) {
    return tunedir + "/" + name;
}

std::string channelfile(const std::string& tunedir, int channel) {
    return tunefile(tunedir, "channel" + std::to_string(channel) + ".wlk");
}

diagnostic diagnosticof(const wavelark_error& error, const std::string& tunedir,
                        const std::string* channeltext) {
    diagnostic d;
    d.plain = error.message;
    if (error.status != WAVELARK_ERROR_NOTATION) {
        const folderproblem p = folderproblemof(d.plain, tunedir);
        d.file = p.file;
        d.message = p.message;
        return d;
    }
    d.file = channelfile(tunedir, error.channel);
    d.line = error.line + 1;
    d.column = error.character + 1;
    d.channel = error.channel;
    d.message = baremessage(d.plain);
    if (!pointsatcharacter(d.message)) return d;
    if (channeltext != nullptr) {
        d.found = characterat(*channeltext, error.line, error.character);
        d.named = d.found ? inwords(*d.found) : "end of file";
    }
    return d;
}

std::vector<diagnostic> loaderwarnings(const char* warnings, const std::string& tunedir) {
    std::vector<diagnostic> found;
    std::istringstream lines(warnings);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        diagnostic d;
        d.file = tunefile(tunedir, "channels.txt");
        d.warning = true;
        d.message = line;
        d.plain = line;
        found.push_back(d);
    }
    return found;
}

std::string formatted(const diagnostic& d, diagnosticformat format) {
    const char* severity = d.warning ? "warning" : "error";
    switch (format) {
    case diagnosticformat::plain: return d.plain;
    case diagnosticformat::gnu: {
        std::string line = d.file + ":";
        if (d.line > 0) line += std::to_string(d.line) + ":" + std::to_string(d.column) + ":";
        line += std::string(" ") + severity + ": " + d.message;
        if (!d.named.empty())
            line += ": " + d.named;
        else if (d.found)
            line += ": " + quoted(*d.found);
        return line;
    }
    case diagnosticformat::json: {
        std::string line = "{\"file\": " + jsonstring(d.file);
        if (d.line > 0)
            line += ", \"line\": " + std::to_string(d.line) +
                    ", \"column\": " + std::to_string(d.column);
        line += std::string(", \"severity\": \"") + severity + "\"";
        line += ", \"message\": " + jsonstring(d.message);
        if (d.found) line += ", \"found\": " + jsonstring(std::string(1, *d.found));
        if (d.channel >= 0) line += ", \"channel\": " + std::to_string(d.channel);
        line += ", \"plain\": " + jsonstring(d.plain) + "}";
        return line;
    }
    }
    return d.plain;
}
