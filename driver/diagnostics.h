// Messages about a tune, in the three forms the program prints them: as it
// always has (plain), as compilers do for editors to jump to (gnu:
// file:line:column: severity: message), or as one JSON object per line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "libwavelark.h"

enum class diagnosticformat { plain, gnu, json };

// "plain", "gnu" or "json"; nothing for any other name.
std::optional<diagnosticformat> diagnosticformatnamed(std::string_view name);

// One error or warning about a tune.
struct diagnostic {
    std::string file;           // the file's path as given, e.g. "tune/channel0.wlk"
    int line = 0;               // counted from 1; 0 when the message has no position
    int column = 0;             // counted from 1
    int endline = 0;            // where what it is about ends, counted from 1;
    int endcolumn = 0;          // 0 when only its start is known
    bool warning = false;       // else an error
    std::string message;        // what is wrong, e.g. "invalid syntax"
    std::optional<char> found;  // the character at the position, if there is one
    std::string named;          // what the position holds, in words, where a
                                // character alone would not show it
                                // ("carriage return (a Windows line end?)")
    int channel = -1;           // the channel of a notation error
    std::string plain;          // the line as the plain form prints it
};

// The diagnostic of an error of the library. Notation errors are placed in
// their channel's file under `tunedir`; the text the library read from it
// (the snapshot of `tune`, when given) tells the character found there. A
// tune file is never opened again for it: it may have changed since, or be
// a FIFO or a terminal that gives its text once.
diagnostic diagnosticof(const wavelark_error& error, const std::string& tunedir,
                        const wavelark_tune* tune);

// The loader's warnings (as the library hands them over, each line ended by
// a line end), each about the tune's channels.txt.
std::vector<diagnostic> loaderwarnings(const char* warnings, const std::string& tunedir);

// What is wrong, with what stands at the position where that shows it:
// "invalid syntax: 'x'", "invalid syntax: tab (indent with blanks)".
std::string described(const diagnostic& d);

// One diagnostic as one line in the given form, without the line end. The
// plain form is `plain` exactly.
std::string formatted(const diagnostic& d, diagnosticformat format);

// Whether -d names a score (a path ending in ".wlks") rather than a folder.
bool isscore(std::string_view tunedir);

// The diagnostic of an error or warning of a score `path` (a
// wavelark_error as the library gives them for scores): placed in the score,
// an error inside a phrase also saying where it was played from.
diagnostic scorediagnostic(const wavelark_error& error, const std::string& path,
                           const wavelark_tune* tune, bool warning = false);

// The path of a file of the tune, as the library builds it.
std::string tunefile(const std::string& tunedir, const std::string& name);
std::string channelfile(const std::string& tunedir, int channel);
