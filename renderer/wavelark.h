// The renderer: one object per tune, holding the tune's notation and the
// whole per-channel state that the notation changes and the mixer reads.
// It never prints and never ends the process: an error in the tune or its
// notation is thrown as a `fatalrun`, which the library's entry points turn
// into an error value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generators/randombits.h"
#include "include/libwavelark.h"

// One stereo sample period of the output (WAVELARK_SAMPLE_RATE frames a
// second). Unsigned 32-bit; wraps.
using frames = std::uint32_t;

inline constexpr int samplerate = WAVELARK_SAMPLE_RATE;
inline constexpr int maxchannels = WAVELARK_MAX_CHANNELS;
inline constexpr std::size_t maxdirlen = 256;
// The largest notation file a tune may hold, in bytes: the whole notation is
// read when the tune is opened, and a device that never ends must not take
// all the memory there is.
inline constexpr std::size_t maxnotationbytes = std::size_t{1} << 28;

namespace steps {
class phasecache;
}
namespace score {
class compiled;
}

// An error that ends the rendering of a tune: what the program prints for
// it, where, and the position of a notation error.
struct fatalrun {
    // The same numbers as the library's wavelark_status.
    enum kind { ok = 0, tune = 1, notation = 2, argument = 3, memory = 4 };
    kind status = tune;
    int stream = 2;  // the standard stream the program prints it on: 1 or 2
    int channel = -1;
    int line = -1;
    int character = -1;
    std::string message;  // the whole line, without its line end
    // The loader's warnings up to the error, each ended by a line end.
    std::string warnings;
};

// What reading a channel's notation without rendering tells of it.
struct channellength {
    std::int64_t inputend = -1;  // the frame at which its notation ran out
    bool ringson = false;        // its last note goes on sounding past its length
    std::int64_t length = 0;     // where its last event ends as written
};

// One channel's notation file, as it was when the tune was opened: the
// renderer reads it a character at a time, as it would read the file.
class notationfile {
public:
    // Starts reading `text` from its beginning; a reopened file starts
    // afresh, without the failed state of the last pass.
    void open(std::shared_ptr<const std::string> text) {
        source = std::move(text);
        at = source->data();
        end = at + source->size();
        opened = true;
        failed = false;
    }
    void close() {
        opened = false;
        failed = false;
    }
    bool is_open() const { return opened; }
    // True once a read has found the end.
    bool fail() const { return failed; }
    // The next character; false, and failed from then on, at the end.
    bool get(char& c) {
        if (opened && at != end) {
            c = *at++;
            return true;
        }
        failed = true;
        return false;
    }
    // Passes over the characters before the next `stop`, or up to the end;
    // `stop` is left to be read. The last character passed goes to `last`
    // (unchanged when none).
    void skipto(char stop, char& last) {
        if (!opened) return;
        const void* found = std::memchr(at, stop, static_cast<std::size_t>(end - at));
        const char* to = found != nullptr ? static_cast<const char*>(found) : end;
        if (to != at) last = to[-1];
        at = to;
    }
    const std::shared_ptr<const std::string>& text() const { return source; }
    // How many characters have been read since the text was opened.
    std::size_t read() const { return opened ? static_cast<std::size_t>(at - source->data()) : 0; }

private:
    std::shared_ptr<const std::string> source;
    const char* at = nullptr;  // the next character of `source`
    const char* end = nullptr;
    bool opened = false;
    bool failed = false;
};

// One command as the survey read it: where its text stands and when its
// event starts. The channel's settings after it are the renderer's.
struct commandseen {
    char letter = 0;       // lower case
    std::size_t from = 0;  // where its letter stands in the channel's text
    std::size_t to = 0;    // just past its last character
    int line = 0;          // of its letter, from 0 as in the messages
    int character = 0;
    int endline = 0;  // of the first character after it
    int endcharacter = 0;
    bool event = false;       // a note or rest
    std::int64_t start = 0;   // the frame its event starts at, or the channel's next event
    std::int64_t length = 0;  // an event's frames as written (0 lasts one)
};

// What is legal notation but almost always a mistake, found by the survey.
struct lint {
    // The same numbers as the library's wavelark_lint_kind.
    enum kind { nolength = 1, volumewraps = 2, nopartner = 3, ringson = 4, shorter = 5 };
    kind what = nolength;
    int channel = 0;
    int line = 0;
    int character = 0;
    int endline = 0;
    int endcharacter = 0;
    std::size_t from = 0;  // where the command stands in the channel's text
    std::size_t to = 0;    // just past its last character
    std::string message;
};

// The texts of a tune held in memory instead of a folder: the text of
// channels.txt and of each channel's file; an absent text is a missing file.
struct memorytune {
    std::optional<std::string> channels;
    std::vector<std::optional<std::string>> texts;
};

class wavelark {
public:
    // The state one channel's generator carries from frame to frame.
    struct notespec {
        frames sample;           // frames of the current event rendered so far
        std::int32_t period;     // base length of one waveform cycle
        frames envrun;           // envelope step length, or tremolo width
        frames sweeprun;         // frames over which the sweep adds sweeprise, or vibrato width
        frames phase;            // position in the current cycle
        frames cycle;            // length of the current cycle
        float inflection;        // fraction of the cycle where the shape turns, 0..1
        std::int32_t sweeprise;  // sweep rise, or vibrato depth, in frames
        std::int8_t envrise;     // envelope rise, or tremolo depth, in level steps
        std::uint8_t volume;     // base level
        std::uint8_t level;      // current peak level after envelope or tremolo
        bool tremolo;            // envrise/envrun describe a tremolo, not an envelope
        bool vibrato;            // sweeprise/sweeprun describe a vibrato, not a sweep
        std::int32_t noisebit;   // the noise generator's current bit, 0 or 1
    };

    // A channel's note state before any command.
    static constexpr notespec freshnote{.sample = 0,
                                        .period = 100,
                                        .envrun = 1,
                                        .sweeprun = 1,
                                        .phase = 0,
                                        .cycle = 100,
                                        .inflection = 0.5f,
                                        .sweeprise = 0,
                                        .envrise = 0,
                                        .volume = 128,
                                        .level = 128,
                                        .tremolo = false,
                                        .vibrato = false,
                                        .noisebit = 1};

    // Loads the tune directory `dir` and readies every channel, reading all
    // of its notation at once. With `memory`, the texts come from there and
    // the paths in messages name the folder "tune". Throws `fatalrun` on an
    // error in the directory; the loader's warnings are in `warnings` by
    // then.
    wavelark(const char* dir, bool loop, const memorytune* memory = nullptr);
    // A fresh renderer on the same notation, at the tune's start. One that
    // only reads the notation (`rendering` false: the length and the check)
    // takes no storage for the generators' shape tables.
    wavelark(const wavelark& other, bool loop, bool rendering = true);
    ~wavelark();
    wavelark(const wavelark&) = delete;
    wavelark& operator=(const wavelark&) = delete;

    // Fills buf with n 8-bit unsigned values: interleaved left/right frames,
    // zeros after the tune's last frame. An odd n stores only the left value
    // of the last frame; n <= 0 stores, reads and changes nothing. Throws
    // `fatalrun` on a notation error.
    void parse8(std::uint8_t* buf, int n, float gain);
    // The same with n signed 16-bit values in the host's byte order.
    void parse16(std::int16_t* buf, int n, float gain);
    // The same, and stems[c] (unless null) gets channel c's values alone:
    // what the mix would hold if every other channel were muted.
    void parse8(std::uint8_t* buf, std::uint8_t* const* stems, int n, float gain);
    void parse16(std::int16_t* buf, std::int16_t* const* stems, int n, float gain);
    // The same with n floats: the 16-bit mix without wrapping, divided by
    // 32768 (mixing::mixf); stems may be null.
    void parsef(float* buf, float* const* stems, int n, float gain);
    // Renders n values' worth of frames (n / 2 frames) without mixing or
    // storing any: the generators, the noise draws and the reading go on as
    // they would in parse16, so what is rendered next is the same. Throws
    // `fatalrun` on a notation error.
    void skip(int n);
    // The values a block holds: 8-bit, 16-bit, floats (the 16-bit mix
    // unwrapped), or none (skip).
    enum class sampleformat { eight, sixteen, floating, none };
    // True once the tune has ended; stays true.
    bool done() const { return !active; }

    // Reading without rendering (survey.cpp), on a fresh renderer of the
    // same notation, so this one's position is unchanged. The tune's length
    // in frames from its start, as rendering gives it, with what each
    // channel's reading showed in `channels`; throws the `fatalrun` that
    // rendering would meet. Looping tunes have no length: not to be asked.
    std::uint64_t measure(std::vector<channellength>& channels) const;
    // Channel ch's first notation error, reading its notation to its end
    // (a looping channel twice, as its second pass starts in the settings
    // the first left); none when it reads cleanly.
    std::optional<fatalrun> check(int ch) const;
    // Reads channel ch's notation to its end, or to its first error, which
    // it returns, calling `seen` with every command read and the renderer
    // whose channel state the command has just set.
    std::optional<fatalrun> survey(
        int ch, const std::function<void(const commandseen&, const wavelark&)>& seen) const;
    // The lints of the whole tune, the first `capacity` of them into `out`:
    // channel by channel in the order of their text, then those of the
    // channels' lengths (only for a tune that reads without an error).
    // Returns how many there are.
    std::size_t lints(std::vector<lint>& out, std::size_t capacity) const;

    // Clamps an integer to 0..255.
    static std::uint8_t tobyte(int value) {
        if (value < 0) return 0;
        if (value > 255) return 255;
        return static_cast<std::uint8_t>(value);
    }

    // The five generators, each through `count` consecutive frames of one
    // event (a sample between 0 and the level per frame): each frame's
    // sample goes to `samples` and the level after it to `levels`, and the
    // note's frame count advances by one per frame, as the frame renderer
    // would. Noise draws its bits from `randoms`, the tune's random
    // sequence. The shaped generators keep their cycle's shape in `cache`
    // (may be null), square how many of its cycle's phases are high. The
    // plain definition of each, one frame at a time, is the tests'
    // reference renderer (tests/reference/waveforms.cpp), which they are
    // checked against. Square, which stores
    // its level only in its high frames, marks those frames 1 and the others
    // 0 in `high` (unless null).
    static void square(notespec& note, steps::phasecache* cache, std::uint8_t* samples,
                       std::uint8_t* levels, frames count, std::uint8_t* high = nullptr);
    static void tri(notespec& note, steps::phasecache* cache, std::uint8_t* samples,
                    std::uint8_t* levels, frames count);
    static void noise(notespec& note, steps::randomsequence& randoms, std::uint8_t* samples,
                      std::uint8_t* levels, frames count);
    // Several noise channels (at most maxchannels) through the same frames:
    // they share one random sequence, drawn in the order given in each frame.
    static void noise(notespec* const* notes, steps::randomsequence& randoms,
                      std::uint8_t* const* samples, std::uint8_t* const* levels, int channels,
                      frames count);
    static void sine(notespec& note, steps::phasecache* cache, std::uint8_t* samples,
                     std::uint8_t* levels, frames count);
    static void ptri(notespec& note, steps::phasecache* cache, std::uint8_t* samples,
                     std::uint8_t* levels, frames count);

    // Runs channel ch's commands until an event starts or its input ends.
    void readcommands(int ch);

    // Channel state. The notation commands write it, the mixer reads it;
    // every per-channel vector has numchannels elements. What the reader
    // and the frame renderer test at every command and span is kept in
    // arrays of maxchannels elements instead, of which the first
    // numchannels are used.
    template <class value>
    using perchannel = std::array<value, maxchannels>;
    int numchannels = 0;
    std::array<char, maxdirlen + 1> tunedir{};
    std::array<notationfile, maxchannels> channelfile;
    // channels.txt as it was read, for messages about its characters.
    std::shared_ptr<const std::string> indextext;
    std::vector<std::int32_t> wavetype;
    // The score the channels' texts were compiled from, if any: errors and
    // positions are told in its terms.
    std::shared_ptr<const score::compiled> score;
    bool loop = false;
    perchannel<char> curchar{};
    perchannel<std::int32_t> linenum{};
    perchannel<std::int32_t> charnum{};
    std::vector<notespec> notes;
    std::vector<std::int32_t> unitlen;
    std::vector<float> pan;
    std::vector<std::int32_t> octave;
    std::vector<frames> duration;
    perchannel<bool> playing{};
    perchannel<bool> resting{};
    perchannel<bool> good{};
    std::vector<std::int32_t> partner;
    bool active = false;
    bool anygood = false;

    // What the program prints on standard error while the tune loads (too
    // many channels, an unknown wave type), each line ended by a line end.
    std::string warnings;
    // Channels that are rendered but left out of the mix; their noise draws
    // and their part in ring modulation are unchanged.
    perchannel<bool> muted{};
    // Frames of the tune rendered so far, the frame that ended it included.
    std::uint64_t tuneframes = 0;
    // Values rendered so far that wrapped: that differ from the same mix in
    // integers wide enough never to wrap.
    std::uint64_t wrapped = 0;
    // The noise generators' random sequence, this tune's own.
    steps::randomsequence randoms;

    // Whether the mixer may use the processor's 256-bit vector instructions
    // (the results are the same either way).
    static bool haswidevectors();
    bool widevectors = haswidevectors();

private:
    void load(const char* dir, const memorytune* memory);
    void openchannel(int ch);
    std::string channelpath(int ch) const;
    void readindex(const std::string& path, const std::string& text);
    void resetchannel(int ch);
    void allocatechannels(bool rendering = true);
    void startchannels(bool looping);

    // Frame renderer and mixer (mixer.cpp).
    struct block {
        void* buf;
        void* const* stems;
        int n;
        float gain;
        sampleformat format;
    };
    void parse(void* buf, void* const* stems, int n, float gain, sampleformat format);
    void preparemixer(bool rendering);
    bool ringmodulating() const;
    frames steadyspan(frames room) const;
    void renderspan(frames span, const block& out, std::int64_t at);
    void generatespan(int ch, frames from, frames span, bool markhigh);
    static std::uint8_t* spanbuffer(std::vector<std::uint8_t>& buffer, int ch);
    void ringmodulatespan(frames from, frames span,
                          const std::array<std::uint8_t, maxchannels>& levelbefore);
    bool mixesalike() const;
    void mixpending(const block& out);

    // The longest span rendered at once, in frames, and the mixer's working
    // buffers, sized once by the constructor.
    static constexpr frames spancapacity = 8192;
    std::vector<std::uint8_t> spansamples;
    std::vector<std::uint8_t> spanlevels;
    std::vector<std::uint8_t> spanstored;  // which frames' levels a pulse stored
    std::vector<steps::phasecache> shapes;
    // Spans rendered but not mixed yet. Their frames fill the start of the
    // span buffers and are mixed as one stretch when the buffers are full, a
    // channel's pan or rest changes, or the call ends, so that short events
    // do not each pay for a pass of the mixer.
    struct pendingframes {
        frames count = 0;     // frames in the span buffers
        std::int64_t at = 0;  // where the first of them goes in the block
        // What the mix of each channel depends on, the same for every frame.
        std::array<float, maxchannels> pan{};
        std::array<bool, maxchannels> resting{};
    };
    pendingframes pending;

    // Channel reader (reader.cpp).
    void advance(int ch);
    std::int32_t readnumber(int ch);
    float readfraction(int ch, const char* message);
    void dispatch(int ch);
    void endofinput(int ch);
    void linebreak(int ch);
    void comment(int ch);
    [[noreturn]] void fail(int ch, const char* message) const;

public:
    // The offset in channel ch's text of the character its reading looks at
    // (the text's size once it has run out).
    std::size_t lookahead(int ch) const;

private:
    // Events (notecommands.cpp).
    void note(int ch, int semitone);
    void rawnote(int ch);
    void rest(int ch);
    void unitlength(int ch);
    void setoctave(int ch);
    void startevent(int ch, std::int32_t length);

    // Settings (paramcommands.cpp).
    struct modulation {
        std::int32_t rise;
        frames run;
        bool triangle;
    };
    modulation readmodulation(int ch, const char* message);
    void setvolume(int ch);
    void envelope(int ch);
    void sweep(int ch);
    void inflect(int ch);
    void setpan(int ch);
    void ringpartner(int ch);
};

// A frame count from the tune's start as m:ss.mmm, cut to the millisecond.
std::string clocktext(std::int64_t frames);

// Lower-cases an ASCII capital; every other value passes unchanged.
char lcase(char x);

// Fatal notation error: throws the run's error with the line
// "ERROR: <message> at character <c> of line <l> of channel <ch>", which the
// program prints on standard output.
[[noreturn]] void bitch(const char* message, int line, int character, int channel);
// A positioned warning: the line "WARNING: ..." in the same form. The
// channel goes on.
std::string whine(const char* message, int line, int character, int channel);
// A fatal error of the tune directory: throws the run's error with `message`,
// printed on `stream`.
[[noreturn]] void tunefailure(std::string message, int stream = 2);
// The whole text of a file, read as a tune's files are; throws the run's
// error for a file that is missing, unreadable or too large.
std::string readnotationfile(const std::string& path);
