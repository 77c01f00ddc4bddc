// The texts of a language server's documents: positions as the protocol
// counts them (lines from 0, characters in UTF-16 code units) against the
// byte columns of the notation, edits, and file URIs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lsp {

// Where line `line` (from 0) of `text` starts, or nothing past its last line.
std::optional<std::size_t> linestart(std::string_view text, int line);

// The text of line `line` without its line end; "" past the last line.
std::string_view lineof(std::string_view text, int line);

// A byte column of a line as UTF-16 code units, and back. Bytes that are no
// UTF-8 count one unit each; columns past the line's end count as if the
// line went on in single units.
int utf16column(std::string_view line, int bytecolumn);
int bytecolumn(std::string_view line, int utf16);

// The byte offset of a protocol position in `text`: the end of the text past
// its last line, the line's end past its last character.
std::size_t offsetat(std::string_view text, int line, int utf16);

// Replaces the text between two protocol positions with `with`.
void applyedit(std::string& text, int fromline, int fromcharacter, int toline, int tocharacter,
               std::string_view with);

// The path of a file: URI ("file:///a%20b/c" is "/a b/c"); nothing for any
// other URI.
std::optional<std::string> pathofuri(std::string_view uri);
// The file: URI of an absolute path.
std::string uriofpath(std::string_view path);

}  // namespace lsp
