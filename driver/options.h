// The command line: what a run renders, where to, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/diagnostics.h"

struct settings {
    std::string tunedir = "tune";
    std::string outfile = "output.wav";
    bool sixteen = false;
    float gain = 1.0f;
    // Sample values per block, both stereo sides counted: twice the frames.
    std::int32_t blocklen = 22050;
    // "-h" was given: show the help text and do nothing else.
    bool help = false;

    // The long options, none of which changes a run that does not give it.
    bool longhelp = false;  // --help: every option, a line each
    bool version = false;   // --version: the program's and the library's
    bool check = false;     // --check: report the tune's errors, render nothing
    bool info = false;      // --info: report length and loudness, write nothing
    bool stems = false;     // --stems: one WAV per channel beside the output
    bool lsp = false;       // --lsp: serve the language server protocol on stdin/stdout
    // --solo and --mute: channel numbers as given, checked against the tune
    // once it is open. A channel sounds when it is soloed (or nothing is)
    // and is not muted.
    std::optional<std::vector<int>> solo;
    std::optional<std::vector<int>> mute;
    diagnosticformat diagnostics = diagnosticformat::plain;
    // --expand DIR: write the notation a score compiles to into DIR
    std::optional<std::string> expand;
};

// "-o -": the WAV goes to standard output, and every message that would go
// there goes to standard error instead. --check and --info write no WAV, so
// they print on standard output whatever -o says.
inline bool tostandardoutput(const settings& run) {
    return run.outfile == "-" && !run.check && !run.info && !run.expand;
}

// The largest block "-s" accepts, in frames; it keeps the two block buffers
// (one byte and two bytes per value) under 100 MiB together.
inline constexpr std::int64_t maxblockframes = std::int64_t{1} << 24;

// Exit status of a command-line error.
inline constexpr int usagestatus = 255;

// A command-line error: main prints the message on standard output and ends
// the run with usagestatus.
class commandlineerror : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line. With no arguments at all, prints the usage lines
// and returns the defaults. Throws commandlineerror for a line that asks for
// nothing a run can do.
//
// Long options: those without a value (--check, --help, --info, --stems,
// --version) may stand last, like -16 and -h; those with one (--solo,
// --mute, --diagnostics) take it as the next argument or after "=".
settings readoptions(int argc, char** argv);

// Whether the command line sends the WAV to standard output ("-o -" as its
// last -o, and neither --check nor --info), so that messages for standard
// output go to standard error.
bool messagesonstandarderror(int argc, char** argv);

// A --solo or --mute list: channel numbers, 0 upward, separated by commas.
// False for any other text.
bool readchannellist(const char* text, std::vector<int>& channels);

// Prints the help text on standard output. False, with errno telling why,
// when it could not be written.
bool helptext();

// The same for --help, every option with a line each, and for --version,
// the program's and the library's versions.
bool longhelptext();
bool versiontext();

// The "-s" value: blanks, an optional sign and decimal digits, and nothing
// else, saturated instead of overflowing. False for any other text.
bool readblockframes(const char* text, std::int64_t& frames);
