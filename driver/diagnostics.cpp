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
std::optional<char> characterat(std::string_view text, int line, int character) {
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

// How many bytes from `at` form one well-formed UTF-8 character (no
// overlong form, no surrogate, nothing past U+10FFFF); 0 when they do not.
std::size_t utf8length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed for some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// A JSON string of the bytes of `text`, a path as the system gives it:
// UTF-8 stays UTF-8, and every other byte from 0x80 up is written as the
// escape \udcXX (XX the byte): the lone surrogate U+DC80 to U+DCFF that
// Python's "surrogateescape" (os.fsencode) turns back into that byte. So
// every line is JSON, and a path decodes back to the bytes that open the
// file.
std::string jsonstring(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        std::array<char, 8> escape{};
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
                out += escape.data();
            } else if (byte < 0x80) {
                out += c;
            } else if (const std::size_t length = utf8length(text, at); length > 0) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            } else {
                std::snprintf(escape.data(), escape.size(), "\\udc%02x", byte);
                out += escape.data();
            }
        }
        ++at;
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
        if (f.infix.empty()) {
            // A file that is there but cannot be opened has the reason after
            // its path; every path of the tune ends in ".txt" or ".wlk", and
            // no reason holds either.
            std::size_t cut = std::string::npos;
            for (const std::string_view end : {".txt: ", ".wlk: "}) {
                const std::size_t at = rest.rfind(end);
                if (at != std::string::npos && (cut == std::string::npos || at > cut)) cut = at;
            }
            constexpr std::size_t extension = 4;  // ".txt", ".wlk"
            if (f.message == "missing file" && cut != std::string::npos)
                return {rest.substr(0, cut + extension),
                        "cannot be opened: " + rest.substr(cut + extension + 2)};
            return {rest, std::string(f.message)};
        }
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

bool isscore(std::string_view tunedir) {
    constexpr std::string_view extension = ".wlks";
    return tunedir.size() > extension.size() &&
           tunedir.substr(tunedir.size() - extension.size()) == extension;
}

namespace {

// The phrase uses after a score's message, ", in phrase P played from
// character C of line L" (counted from 0), as the other forms say them:
// " (in phrase P, played from line L+1, column C+1)".
std::string phraseuses(std::string_view tail) {
    constexpr std::string_view head = ", in phrase ";
    constexpr std::string_view from = " played from character ";
    constexpr std::string_view ofline = " of line ";
    std::string out;
    std::size_t at = tail.find(head);
    while (at != std::string_view::npos) {
        const std::size_t name = at + head.size();
        const std::size_t played = tail.find(from, name);
        const std::size_t line = tail.find(ofline, played);
        if (played == std::string_view::npos || line == std::string_view::npos) break;
        const std::size_t next = tail.find(head, line);
        const std::string character(tail.substr(played + from.size(), line - played - from.size()));
        const std::string linetext(tail.substr(
            line + ofline.size(),
            (next == std::string_view::npos ? tail.size() : next) - line - ofline.size()));
        out += " (in phrase " + std::string(tail.substr(name, played - name)) +
               ", played from line " + std::to_string(std::stoll(linetext) + 1) + ", column " +
               std::to_string(std::stoll(character) + 1) + ")";
        at = next;
    }
    return out;
}

}  // namespace

diagnostic scorediagnostic(const wavelark_error& error, const std::string& path,
                           const wavelark_tune* tune, bool warning) {
    diagnostic d;
    d.plain = error.message;
    d.warning = warning;
    if (error.status != WAVELARK_ERROR_NOTATION && !warning) {
        d.file = path;
        d.message = folderproblemof(d.plain, path).message;
        return d;
    }
    d.file = path;
    d.channel = error.channel;
    if (error.line >= 0) {
        d.line = error.line + 1;
        d.column = error.character + 1;
    }
    constexpr std::string_view errorhead = "ERROR: ";
    constexpr std::string_view warninghead = "WARNING: ";
    const std::string_view head = warning ? warninghead : errorhead;
    const std::size_t start = d.plain.rfind(head, 0) == 0 ? head.size() : 0;
    const std::string place = " of line " + std::to_string(error.line) + " of " + path;
    const std::size_t end = d.plain.find(" at character ");
    const std::size_t tail = d.plain.find(place, end == std::string::npos ? 0 : end);
    d.message = d.plain.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (tail != std::string::npos) d.message += phraseuses(d.plain.substr(tail + place.size()));
    if (warning || !pointsatcharacter(d.message) || error.line < 0) return d;
    std::size_t length = 0;
    const char* text = wavelark_text(tune, WAVELARK_SCORE_TEXT, &length);
    if (text != nullptr) {
        d.found = characterat(std::string_view(text, length), error.line, error.character);
        d.named = d.found ? inwords(*d.found) : "end of file";
    }
    return d;
}

diagnostic diagnosticof(const wavelark_error& error, const std::string& tunedir,
                        const wavelark_tune* tune) {
    if (isscore(tunedir)) return scorediagnostic(error, tunedir, tune);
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
    std::size_t length = 0;
    const char* text = wavelark_text(tune, error.channel, &length);
    if (text != nullptr) {
        d.found = characterat(std::string_view(text, length), error.line, error.character);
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
        d.file = isscore(tunedir) ? tunedir : tunefile(tunedir, "channels.txt");
        d.warning = true;
        d.message = line;
        d.plain = line;
        found.push_back(d);
    }
    return found;
}

std::string described(const diagnostic& d) {
    if (!d.named.empty()) return d.message + ": " + d.named;
    if (d.found) return d.message + ": " + quoted(*d.found);
    return d.message;
}

std::string formatted(const diagnostic& d, diagnosticformat format) {
    const char* severity = d.warning ? "warning" : "error";
    switch (format) {
    case diagnosticformat::plain: return d.plain;
    case diagnosticformat::gnu: {
        std::string line = d.file + ":";
        if (d.line > 0) line += std::to_string(d.line) + ":" + std::to_string(d.column) + ":";
        return line + " " + severity + ": " + described(d);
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
