// The reference renderer's state and the steps that work on it. Every
// function here is one rule of the program; the files are named for the
// part of the program they mirror (notestate, waveforms, reader, commands,
// mixer, render).
#pragma once

#include <cfloat>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

static_assert(FLT_EVAL_METHOD == 0, "single-precision steps must be rounded to single precision");

namespace reference {

// One stereo sample period of the 44100 Hz output. Unsigned 32-bit; wraps.
using frames = std::uint32_t;

constexpr int samplerate = 44100;
constexpr int maxchannels = 4;

// A channel's note state, the record every generator advances by one frame.
struct notestate {
    frames sample = 0;           // frames of the current event rendered so far
    std::int32_t period = 100;   // base length of one cycle
    frames envrun = 1;           // envelope run, or tremolo width
    frames sweeprun = 1;         // sweep run, or vibrato width
    frames phase = 0;            // position in the current cycle
    frames cycle = 100;          // length of the current cycle
    float inflection = 0.5f;     // where the shape turns, 0..1
    std::int32_t sweeprise = 0;  // sweep rise, or vibrato depth, in frames
    std::int8_t envrise = 0;     // envelope rise, or tremolo depth, in level steps
    std::uint8_t volume = 128;   // base level
    std::uint8_t level = 128;    // current peak level
    bool tremolo = false;        // envrise/envrun are a tremolo, not an envelope
    bool vibrato = false;        // sweeprise/sweeprun are a vibrato, not a sweep
    std::int32_t noisebit = 1;   // the noise generator's bit, 0 or 1
};

// The unseeded rand() of the GNU C library, one sequence per rendered tune.
class randomsequence {
public:
    randomsequence();
    int next();  // 0 .. 2^31 - 1

private:
    std::uint32_t words[31];  // the last 31 values of the additive sequence
    int newest = 0;           // where the next value is stored
};

// Everything one channel carries from frame to frame.
struct channel {
    std::ifstream file;
    std::string path;
    std::int32_t wavetype = 0;
    char curchar = 0;          // the look-ahead character
    std::int32_t linenum = 0;  // line of the look-ahead, from 0
    std::int32_t charnum = 0;  // its position in the line, from 0
    notestate note;
    std::int32_t unitlen = samplerate;  // frames per unit of length
    float pan = 0.5f;                   // 0 left only, 1 right only
    std::int32_t octave = 3;
    frames duration = samplerate;  // frames of the current event
    bool playing = false;          // the current event has frames to run
    bool resting = true;           // the current event is a rest
    bool good = false;             // the last read delivered a character
    std::int32_t partner = -1;     // ring-modulation partner, -1 for none
};

// One tune being rendered, with what the program has printed so far.
struct tune {
    int numchannels = 0;
    std::vector<channel> channels;
    bool active = false;
    bool anygood = false;
    bool loop = false;  // a channel whose input ends starts its file again
    randomsequence randoms;
    std::uint64_t wrapped = 0;  // stored values that differ from a mix that never wraps
    std::string out;            // standard output
    std::string err;            // standard error
};

// Thrown by a fatal error, after its message is recorded: the run ends with
// this status and no output file.
struct stoprun {
    int status;
};

// Arithmetic (notestate.cpp).
// Floating point to int32, truncating toward zero; a value beyond the int32
// range becomes the nearest bound. Not-a-number gives 0, as the product
// chose.
std::int32_t toint32(double x);
// a / b with the IEEE result also for b = 0 (infinite, or not-a-number for
// 0 / 0), without a division the sanitizers would stop.
double quotient(double a, double b);
std::uint8_t tobyte(std::int32_t value);

// Note state steps (notestate.cpp).
frames advancephase(notestate& n);               // cycle step up to the phase advance
void endcycle(notestate& n, bool exchanged);     // rest of the cycle step
frames cyclestep(notestate& n, bool exchanged);  // returns the cycle length on entry
void cycleupdate(notestate& n, bool exchanged);
std::int32_t triangle(frames s, frames width, std::int32_t depth);
std::uint8_t levelstep(const notestate& n);
float phasefraction(frames phase, frames entrycycle);

// The five generators (waveforms.cpp): one frame each, one sample 0..level.
std::uint8_t square(notestate& n);
std::uint8_t tri(notestate& n);
std::uint8_t noise(notestate& n, randomsequence& randoms);
std::uint8_t sine(notestate& n);
std::uint8_t ptri(notestate& n);

// Loader and channel reader (reader.cpp).
void loadtune(tune& t, const std::string& dir);
void readcommands(tune& t, int ch);
void advance(channel& c);
std::int32_t readnumber(channel& c);
float readfraction(tune& t, int ch, const char* message);
[[noreturn]] void bitch(tune& t, int ch, const char* message);

// Commands (commands.cpp), each entered with its letter as the look-ahead.
void note(tune& t, int ch, int semitone);
void rawnote(tune& t, int ch);
void rest(tune& t, int ch);
void unitlength(tune& t, int ch);
void setoctave(tune& t, int ch);
void setvolume(tune& t, int ch);
void envelope(tune& t, int ch);
void sweep(tune& t, int ch);
void inflect(tune& t, int ch);
void setpan(tune& t, int ch);
void ringpartner(tune& t, int ch);

// Frame renderer and mixer (mixer.cpp): fills `n` values, two per frame.
void parse8(tune& t, std::uint8_t* buf, int n, float gain);
void parse16(tune& t, std::int16_t* buf, int n, float gain);
// The 16-bit mix's wide sums over 32768: what the float output gives.
void parsef(tune& t, float* buf, int n, float gain);

}  // namespace reference
