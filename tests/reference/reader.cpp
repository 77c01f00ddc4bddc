// Loading a tune directory, and the channel reader: one character of
// look-ahead per channel, line and character counts for the messages,
// dispatch on the command letter, and the end of a channel's input.
#include <cstdio>
#include <filesystem>
#include <string>

#include "reference/state.h"

namespace reference {

namespace {

constexpr std::size_t maxdirlen = 256;
constexpr int highestwavetype = 4;

// A wrapping increment: a counter of an absurdly long file must not overflow.
void bump(std::int32_t& counter) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

char lcase(char x) { return (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x; }

[[noreturn]] void fail(tune& t, const std::string& message) {
    t.err += message + "\n";
    throw stoprun{1};
}

// The product also treats a folder in the place of a file as missing.
bool opens(std::ifstream& file, const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return false;
    file.open(path, std::ios::binary);
    return file.is_open();
}

void linebreak(channel& c) {
    advance(c);
    bump(c.linenum);
    c.charnum = 0;
}

// From ";" up to and including the line end.
void comment(channel& c) {
    while (c.good && c.curchar != '\n') advance(c);
    linebreak(c);
}

void dispatch(tune& t, int ch) {
    channel& c = t.channels[ch];
    switch (lcase(c.curchar)) {
    case 'c': note(t, ch, 0); break;
    case 'd': note(t, ch, 2); break;
    case 'e': note(t, ch, 4); break;
    case 'f': note(t, ch, 5); break;
    case 'g': note(t, ch, 7); break;
    case 'a': note(t, ch, 9); break;
    case 'b': note(t, ch, 11); break;
    case 'w': rawnote(t, ch); break;
    case 'r': rest(t, ch); break;
    case 'l': unitlength(t, ch); break;
    case 'o': setoctave(t, ch); break;
    case 'v': setvolume(t, ch); break;
    case 'n': envelope(t, ch); break;
    case 's': sweep(t, ch); break;
    case 'i': inflect(t, ch); break;
    case 'p': setpan(t, ch); break;
    case '*': ringpartner(t, ch); break;
    case '\n': linebreak(c); break;
    case ' ': advance(c); break;
    case ';': comment(c); break;
    default: bitch(t, ch, "invalid syntax");
    }
}

}  // namespace

// The index file's count and wave types are read as formatted integers. The
// product stops on a missing or unreadable number and on a negative count,
// with the messages copied here.
void loadtune(tune& t, const std::string& dir) {
    if (dir.size() > maxdirlen) {
        t.out += "Directory path too long.  Please restrict to 256 characters or fewer.\n";
        throw stoprun{1};
    }
    const std::string indexpath = dir + "/channels.txt";
    std::ifstream index;
    if (!opens(index, indexpath)) fail(t, "ERROR- Failed to find file " + indexpath);
    int count = 0;
    if (!(index >> count))
        fail(t, "ERROR- Missing or unreadable channel count in file " + indexpath);
    if (count < 0)
        fail(t, "ERROR- Negative channel count " + std::to_string(count) + " in file " + indexpath);
    if (count > maxchannels) {
        t.err += "Too many channels- " + std::to_string(count) + " requested, " +
                 std::to_string(maxchannels) + "supported.\n";
        count = maxchannels;
    }
    t.numchannels = count;
    t.channels = std::vector<channel>(count);
    for (int ch = 0; ch < count; ++ch) {
        channel& c = t.channels[ch];
        if (!(index >> c.wavetype))
            fail(t, "ERROR- Missing or unreadable wave type for channel " + std::to_string(ch) +
                        " in file " + indexpath);
        if (c.wavetype > highestwavetype) {
            t.err += "Requested wave type undefined.  Substituting square wave.\n";
            c.wavetype = 0;
        }
    }
    for (int ch = 0; ch < count; ++ch) {
        channel& c = t.channels[ch];
        c.path = dir + "/channel" + std::to_string(ch) + ".wlk";
        if (!opens(c.file, c.path)) fail(t, "ERROR- Failed to find file " + c.path);
    }
    t.anygood = false;
    for (channel& c : t.channels) {
        advance(c);
        c.charnum = 0;
        t.anygood = t.anygood || c.good;
    }
    t.active = t.anygood;
}

void advance(channel& c) {
    char next = 0;
    if (c.file.get(next)) {
        c.curchar = next;
        c.good = true;
    } else {
        c.good = false;
    }
    bump(c.charnum);
}

// Decimal digits, 0 when there are none. The product accumulates modulo
// 2^32 and reads the result as signed, so no run of digits overflows.
std::int32_t readnumber(channel& c) {
    std::uint32_t n = 0;
    while (c.good && isdigit(c.curchar)) {
        n = n * 10u + static_cast<std::uint32_t>(c.curchar - '0');
        advance(c);
    }
    return static_cast<std::int32_t>(n);
}

// A point and digits, summed digit by digit in single precision.
float readfraction(tune& t, int ch, const char* message) {
    channel& c = t.channels[ch];
    float value = 0.0f;
    float weight = 0.1f;
    if (c.curchar != '.') bitch(t, ch, message);
    advance(c);
    while (c.good && isdigit(c.curchar)) {
        const float digit = static_cast<float>(c.curchar - '0');
        value = value + digit * weight;
        weight = static_cast<float>(static_cast<double>(weight) * 0.1);
        advance(c);
    }
    return value;
}

void readcommands(tune& t, int ch) {
    channel& c = t.channels[ch];
    while (c.file.is_open() && !c.file.fail() && c.good && !c.playing) dispatch(t, ch);
    if (c.good) return;
    // The end of this channel's input. A looping tune reads the file again
    // from its start; the counters run on from where the last pass ended.
    if (t.loop && c.file.is_open()) {
        c.file.close();
        c.file.clear();
        if (!opens(c.file, c.path)) fail(t, "ERROR- Failed to find file " + c.path);
        char first = 0;
        c.good = static_cast<bool>(c.file.get(first));
        if (c.good) c.curchar = first;
        if (!c.good) c.file.close();
    }
    t.anygood = false;
    for (const channel& other : t.channels) t.anygood = t.anygood || other.good;
}

void bitch(tune& t, int ch, const char* message) {
    const channel& c = t.channels[ch];
    char line[1024];
    std::snprintf(line, sizeof line, "ERROR: %s at character %d of line %d of channel %d\n",
                  message, c.charnum, c.linenum, ch);
    t.out += line;
    throw stoprun{1};
}

}  // namespace reference
