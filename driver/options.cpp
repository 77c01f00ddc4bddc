/*
 * Turns the program's arguments into a settings value, and prints the help, long help and version
 * texts. readoptions walks argv once, recording flags at once but only keeping pointers to the
 * texts of -g, -s, --solo, --mute and --diagnostics. It parses and validates those after the loop,
 * then rejects combinations that cannot run together. messagesonstandarderror is a lighter
 * pre-scan that skips option values the same way, through takesnext, so it can decide where
 * messages go before readoptions runs. Each print function clears errno first so that printed()
 * can report why a write failed.
 */
#include "driver/options.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "driver/streams.h"
#include "libwavelark.h"

namespace {

// The help text's version line is the classic one, whatever the project's
// version: a single-precision 2.1 in the stream's default format.
constexpr float helpversion = 2.1f;
// Printed, with a hint to use -h, only when the program gets no arguments at all.
constexpr const char* usage =
    "Usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s samples ]";

// The cast matters because std::isspace on a negative char other than EOF is undefined.
const char* skipblanks(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// At most one sign is skipped, so "--5" leaves a '-' where digits must start and is refused.
const char* skipsign(const char* text) { return *text == '+' || *text == '-' ? text + 1 : text; }

// An ASCII-only test that takes a plain char, so no unsigned cast is needed and the locale has no
// effect.
bool isdigit(char c) { return c >= '0' && c <= '9'; }

const char* skipdigits(const char* text) {
    while (isdigit(*text)) ++text;
    return text;
}

}  // namespace

namespace {

// Whether what was just printed on standard output reached it.
bool printed() {
    // Text written into the /dev/null that stands in for a closed standard
    // output reaches nobody.
    if (closedatstart(1)) {
        // Set explicitly because nothing failed at the stream level that would have set errno.
        errno = EBADF;
        return false;
    }
    if (!std::cout) {
        // The caller zeroed errno before writing, so a nonzero value here came from the failed
        // write and is kept; otherwise a generic I/O error is reported.
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

bool longhelptext() {
    // Cleared so that printed() can tell whether the write itself set errno.
    errno = 0;
    std::cout
        << "Usage: wavelark [options]\n"
        << "Renders a tune folder into a stereo 44100 Hz WAV file.\n"
        << '\n'
        << "  -d TUNEDIR          the tune folder (default: tune), or a score NAME.wlks\n"
        << "  -o OUTFILE          the WAV file to write (default: output.wav); - for standard\n"
        << "                      output, with the header first, to play through a pipe\n"
        << "  -16                 16-bit signed samples instead of 8-bit unsigned\n"
        << "  -g GAIN             multiply the mix by GAIN; sums wrap, nothing is clipped\n"
        << "  -s FRAMES           frames rendered per block, 1 to 16777216 (default: 11025);\n"
        << "                      the last block is padded with silence\n"
        << "  --solo LIST         hear only these channels, e.g. --solo 0,2\n"
        << "  --mute LIST         leave these channels out of the mix, e.g. --mute 1\n"
        << "  --stems             also write one WAV per channel: OUTFILE-ch0.wav, ...\n"
        << "  --info              report the length, each channel's length, the peaks, the\n"
        << "                      wraps and a safe gain; write nothing\n"
        << "  --check             report every channel's first error and likely mistakes;\n"
        << "                      render nothing\n"
        << "  --diagnostics=FORM  messages about the tune as plain (default), gnu\n"
        << "                      (file:line:column: error: message) or json\n"
        << "  --expand DIR        write the notation a score compiles to (channels.txt and\n"
        << "                      channelN.wlk) into the folder DIR; render nothing\n"
        << "  --lsp               be a language server for editors on standard input and\n"
        << "                      output: errors, warnings and facts of the notation as you\n"
        << "                      type\n"
        << "  -h                  the classic help text\n"
        << "  --help              this list\n"
        << "  --version           the program's and the library's versions\n"
        << '\n'
        << "Options with a value take it as the next argument, or long ones after '='\n"
        << "(--solo=0,2). The last of a repeated option wins. Exit status: 0 done,\n"
        << "1 an error in the tune, its notation or the output, 255 a command-line error.\n"
        << "The notation and every message: the wavelark guide and man page.\n"
        << std::flush;
    return printed();
}

bool versiontext() {
    errno = 0;
    // std::endl flushes, so a failed write shows in the stream state before printed() checks it.
    std::cout << "wavelark " << WAVELARK_FULL_VERSION << "\nlibwavelark " << wavelark_version()
              << std::endl;
    return printed();
}

bool helptext() {
    errno = 0;
    std::cout << "Wavelark version " << helpversion << '\n'
              << "Basic usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s "
                 "samples ]\n"
              << '\n'
              << "-d specifies tune data in _tunedir_ should be used.  Default _tunedir_ is /tune\n"
              << "-o specifies output file name should be _outfile_.  Default _outfile_ is "
                 "output.wav\n"
              << "-g specifies output levels should be multiplied by _gain_.  Default _gain_ is "
                 "1.0.\n"
              << "   WARNING: No clipping detection/correction is done!  High _gain_ may sound "
                 "ugly!\n"
              << "-s specifies the number of _samples_ to generate at once.  Default _samples_ is\n"
              << "   11025, output sample rate is 44100Hz.  Higher _samples_ values decrease "
                 "runtime,\n"
              << "   lower values eliminate 'dead' space at the end of the output file.\n"
              << "-16 will force 16-bit file output.  See the readme for details/issues.\n"
              << "-h will cause wavelark to print this help text and exit directly\n"
              << '\n'
              << "See the wavelark documentation for input file format details and other info."
              << std::endl;
    return printed();
}

// Leading blanks are allowed but trailing ones are not: " 42" gives 42, "42 " gives false, and "+"
// or "" give false because no digit follows.
bool readblockframes(const char* text, std::int64_t& frames) {
    const char* number = skipblanks(text);
    const bool negative = *number == '-';
    const char* digits = skipsign(number);
    const char* end = skipdigits(digits);
    if (end == digits || *end != '\0') return false;
    // Any value at or above this is already far beyond maxblockframes, so saturating here still
    // gets it rejected. The value stays below about ten times this, well inside int64.
    constexpr std::int64_t ceiling = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (const char* p = digits; p != end; ++p)
        if (value < ceiling) value = value * 10 + (*p - '0');
    // A negative result is kept rather than refused here; readoptions rejects anything below 1.
    frames = negative ? -value : value;
    return true;
}

namespace {

// The long options, with whether each takes a value.
struct longoption {
    std::string_view name;
    bool takesvalue;
};
// The element count must match the entries: fewer initialisers would leave empty-named entries,
// and more would not compile.
constexpr std::array<longoption, 10> longoptions = {{
    {"--check", false},
    {"--diagnostics", true},
    {"--expand", true},
    {"--help", false},
    {"--info", false},
    {"--lsp", false},
    {"--mute", true},
    {"--solo", true},
    {"--stems", false},
    {"--version", false},
}};

// The long option an argument names, as "--name" or "--name=value", and the
// value after "=" (null when there is none).
const longoption* longoptionof(const char* arg, const char*& value) {
    const std::string_view text(arg);
    // Only the first '=' splits the text, so "--solo=0=1" looks up "--solo" with value "0=1".
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // The value points into arg itself and lives as long as argv. "--solo=" gives an empty,
    // non-null value.
    value = equals == std::string_view::npos ? nullptr : arg + equals + 1;
    for (const longoption& option : longoptions)
        if (option.name == name) return &option;
    return nullptr;
}

// Options that take the next argument as their value.
bool takesnext(const char* arg) {
    if (std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "-g") == 0 ||
        std::strcmp(arg, "-s") == 0)
        return true;
    const char* value = nullptr;
    const longoption* option = longoptionof(arg, value);
    // "--solo=0" already carries its value, so it consumes no next argument; unknown long options
    // never do.
    return option != nullptr && option->takesvalue && value == nullptr;
}

std::vector<int> channellist(const char* option, const char* text) {
    std::vector<int> channels;
    if (!readchannellist(text, channels))
        throw commandlineerror(std::string("bad value for ") + option + ": '" + text +
                               "' (give channel numbers separated by commas, e.g. 0,2)");
    return channels;
}

}  // namespace

bool readchannellist(const char* text, std::vector<int>& channels) {
    // Cleared first, so a failed read never mixes with older contents, though it may leave the
    // numbers read before the failure.
    channels.clear();
    const char* p = text;
    while (true) {
        const char* end = skipdigits(p);
        // A channel number has at most a few digits; more is no channel.
        if (end == p || end - p > 9) return false;
        // Nine digits at most keep the value under 1,000,000,000, inside int, so atoi cannot
        // overflow.
        channels.push_back(std::atoi(std::string(p, end).c_str()));
        if (*end == '\0') return true;
        // Empty items fail: "0,2" gives {0,2}, while "0,,2", "0," and "" give false. No signs or
        // blanks are accepted.
        if (*end != ',') return false;
        p = end + 1;
    }
}

bool messagesonstandarderror(int argc, char** argv) {
    std::string outfile;
    bool writesnowav = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        // readoptions returns at these without reading further, so nothing after them counts here
        // either.
        if (arg == "-h" || arg == "--help" || arg == "--version") break;
        // Overwritten each time, so the last -o wins, as in readoptions.
        if (arg == "-o" && i + 1 < argc) outfile = argv[i + 1];
        if (arg == "--check" || arg == "--info" || arg.starts_with("--expand")) writesnowav = true;
        // Skipping values keeps "-d -o" from being read as an -o option: there "-o" is the tune
        // folder.
        if (takesnext(argv[i])) ++i;
    }
    return outfile == "-" && !writesnowav;
}

settings readoptions(int argc, char** argv) {
    settings run;
    // The usage lines go to standard output, and the defaults come back with help unset.
    if (argc <= 1) {
        std::cout << usage << '\n' << "type 'wavelark -h' for details." << std::endl;
        return run;
    }
    const char* blockvalue = nullptr;
    const char* gaintext = nullptr;
    const char* solotext = nullptr;
    const char* mutetext = nullptr;
    const char* diagnosticstext = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool last = i == argc - 1;
        const char* inlinevalue = nullptr;
        const longoption* option = longoptionof(arg, inlinevalue);
        // Only an argument that needs no further one may come last.
        const bool complete =
            std::strcmp(arg, "-16") == 0 || std::strcmp(arg, "-h") == 0 ||
            (option != nullptr && (!option->takesvalue || inlinevalue != nullptr));
        // "wavelark -o" and "wavelark x --solo" end here, but "--solo=1" may stand last. Because
        // of this check, each argv[++i] below stays inside argv.
        if (last && !complete)
            throw commandlineerror(std::string("bad number of arguments after ") + arg);
        if (std::strcmp(arg, "-d") == 0) {
            run.tunedir = argv[++i];
        } else if (std::strcmp(arg, "-o") == 0) {
            run.outfile = argv[++i];
        } else if (std::strcmp(arg, "-16") == 0) {
            run.sixteen = true;
        } else if (std::strcmp(arg, "-g") == 0) {
            gaintext = argv[++i];
        } else if (std::strcmp(arg, "-s") == 0) {
            blockvalue = argv[++i];
        } else if (std::strcmp(arg, "-h") == 0) {
            // Nothing before it takes effect, and nothing after it is read.
            settings help;
            help.help = true;
            return help;
        } else if (option == nullptr || (!option->takesvalue && inlinevalue != nullptr)) {
            throw commandlineerror(std::string("invalid argument: ") + arg);
        } else if (option->name == "--help" || option->name == "--version") {
            // Like -h: nothing before it takes effect, nothing after is read.
            settings asked;
            asked.longhelp = option->name == "--help";
            asked.version = option->name == "--version";
            return asked;
        } else if (option->name == "--check") {
            run.check = true;
        } else if (option->name == "--info") {
            run.info = true;
        } else if (option->name == "--lsp") {
            run.lsp = true;
        } else if (option->name == "--stems") {
            run.stems = true;
        } else {
            // The next argument may begin with '-': "--solo -d" takes "-d" as the list.
            const char* value = inlinevalue != nullptr ? inlinevalue : argv[++i];
            if (option->name == "--solo") solotext = value;
            if (option->name == "--mute") mutetext = value;
            if (option->name == "--diagnostics") diagnosticstext = value;
            // Stored as given and unchecked here, unlike the other values. Its rules are enforced
            // after the loop.
            if (option->name == "--expand") run.expand = value;
        }
    }
    // Values are checked once the whole line is read, so that the last of a
    // repeated option wins and "-h" anywhere still shows the help.
    if (gaintext != nullptr && wavelark_read_gain(gaintext, &run.gain) != 0) {
        // The first call, with no buffer, gives the message length. The second call fills the
        // string, counting one more byte for the terminator that std::string keeps after its data.
        std::string message(wavelark_gain_message(gaintext, nullptr, 0), '\0');
        wavelark_gain_message(gaintext, message.data(), message.size() + 1);
        throw commandlineerror(message);
    }
    if (blockvalue != nullptr) {
        std::int64_t blockframes = 0;
        if (!readblockframes(blockvalue, blockframes) || blockframes < 1 ||
            blockframes > maxblockframes)
            throw commandlineerror(std::string("bad value for -s: '") + blockvalue +
                                   "' (give 1 to " + std::to_string(maxblockframes) +
                                   " frames per block)");
        // Two values per stereo frame: -s 11025 gives the default 22050, and the maximum 2^24
        // frames gives 2^25, which fits int32.
        run.blocklen = static_cast<std::int32_t>(2 * blockframes);
    }
    if (solotext != nullptr) run.solo = channellist("--solo", solotext);
    if (mutetext != nullptr) run.mute = channellist("--mute", mutetext);
    if (diagnosticstext != nullptr) {
        const std::optional<diagnosticformat> format = diagnosticformatnamed(diagnosticstext);
        if (!format)
            throw commandlineerror(std::string("bad value for --diagnostics: '") + diagnosticstext +
                                   "' (give plain, gnu or json)");
        run.diagnostics = *format;
    }
    // Asks that cannot be met together.
    if (run.lsp && argc > 2)
        throw commandlineerror(
            "--lsp cannot be given with other options: it serves the tunes an "
            "editor opens");
    if (run.check && run.info)
        throw commandlineerror("--check cannot be given with --info: give one of them");
    if (run.stems && (run.check || run.info))
        throw commandlineerror(std::string("--stems cannot be given with ") +
                               (run.check ? "--check" : "--info") + ": it writes no file");
    // Both names are tried in turn, and the first present is named, so --solo is reported before
    // --mute.
    for (const char* heard :
         {solotext != nullptr ? "--solo" : nullptr, mutetext != nullptr ? "--mute" : nullptr})
        if (run.check && heard != nullptr)
            throw commandlineerror(std::string(heard) +
                                   " cannot be given with --check: it checks every channel");
    if (run.expand) {
        // The score test is applied to the final -d value, so it may follow --expand on the line.
        if (!isscore(run.tunedir))
            throw commandlineerror("--expand takes a score: give -d NAME.wlks");
        for (const auto& [given, name] :
             {std::pair{run.check, "--check"}, std::pair{run.info, "--info"},
              std::pair{run.stems, "--stems"}, std::pair{solotext != nullptr, "--solo"},
              std::pair{mutetext != nullptr, "--mute"}})
            if (given)
                throw commandlineerror(std::string("--expand cannot be given with ") + name +
                                       ": it writes the compiled folder and renders nothing");
    }
    // tostandardoutput is false whenever --check or --info is given, but those were already
    // refused with --stems above, so this only catches a real "-o -".
    if (run.stems && tostandardoutput(run))
        throw commandlineerror(
            "--stems cannot be given with -o -: the stems are files beside "
            "the output");
    return run;
}
