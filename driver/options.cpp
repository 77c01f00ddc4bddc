#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "driver/streams.h"

namespace {

constexpr const char* version = WAVELARK_PROGRAM_VERSION;
constexpr const char* usage =
    "Usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s samples ]";

const char* skipblanks(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

const char* skipsign(const char* text) { return *text == '+' || *text == '-' ? text + 1 : text; }

bool isdigit(char c) { return c >= '0' && c <= '9'; }

const char* skipdigits(const char* text) {
    while (isdigit(*text)) ++text;
    return text;
}

// The end of a decimal number at the start of `text` (digits, a point and
// digits, at least one digit in all, then optionally an exponent), or
// nullptr when there is none.
const char* decimalend(const char* text) {
    const char* p = skipdigits(text);
    bool digits = p != text;
    if (*p == '.') {
        const char* fraction = p + 1;
        p = skipdigits(fraction);
        digits = digits || p != fraction;
    }
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = skipsign(p + 1);
        const char* end = skipdigits(exponent);
        if (end == exponent) return nullptr;
        p = end;
    }
    return p;
}

}  // namespace

bool helptext() {
    errno = 0;
    std::cout << "Wavelark version " << version << '\n'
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
    // Text written into the /dev/null that stands in for a closed standard
    // output reaches nobody.
    if (closedatstart(1)) {
        errno = EBADF;
        return false;
    }
    if (!std::cout) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

bool readblockframes(const char* text, std::int64_t& frames) {
    const char* number = skipblanks(text);
    const bool negative = *number == '-';
    const char* digits = skipsign(number);
    const char* end = skipdigits(digits);
    if (end == digits || *end != '\0') return false;
    constexpr std::int64_t ceiling = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (const char* p = digits; p != end; ++p)
        if (value < ceiling) value = value * 10 + (*p - '0');
    frames = negative ? -value : value;
    return true;
}

gainvalue readgain(const char* text, float& gain) {
    const char* end = decimalend(skipsign(skipblanks(text)));
    if (end == nullptr || *end != '\0') return gainvalue::notanumber;
    const float value = std::strtof(text, nullptr);
    if (std::isinf(value)) return gainvalue::toolarge;
    gain = value;
    return gainvalue::number;
}

settings readoptions(int argc, char** argv) {
    settings run;
    if (argc <= 1) {
        std::cout << usage << '\n' << "type 'wavelark -h' for details." << std::endl;
        return run;
    }
    const char* blockvalue = nullptr;
    const char* gaintext = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool last = i == argc - 1;
        if (last && std::strcmp(arg, "-16") != 0 && std::strcmp(arg, "-h") != 0)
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
            return settings{.help = true};
        } else {
            throw commandlineerror(std::string("invalid argument: ") + arg);
        }
    }
    // Values are checked once the whole line is read, so that the last of a
    // repeated option wins and "-h" anywhere still shows the help.
    if (gaintext != nullptr) {
        switch (readgain(gaintext, run.gain)) {
        case gainvalue::number: break;
        case gainvalue::notanumber:
            throw commandlineerror(std::string("bad value for -g: '") + gaintext +
                                   "' (give a decimal number, e.g. 0.5)");
        case gainvalue::toolarge:
            throw commandlineerror(std::string("bad value for -g: '") + gaintext +
                                   "' (too large: a gain is at most 3.4e38)");
        }
    }
    if (blockvalue != nullptr) {
        std::int64_t blockframes = 0;
        if (!readblockframes(blockvalue, blockframes) || blockframes < 1 ||
            blockframes > maxblockframes)
            throw commandlineerror(std::string("bad value for -s: '") + blockvalue +
                                   "' (give 1 to " + std::to_string(maxblockframes) +
                                   " frames per block)");
        run.blocklen = static_cast<std::int32_t>(2 * blockframes);
    }
    return run;
}
