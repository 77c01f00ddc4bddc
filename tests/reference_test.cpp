// The product against the plain reference renderer: seeded random tunes of
// every kind, and hand-written tunes at the edges random ones rarely reach,
// rendered by both and compared byte for byte (exit status, messages, WAV).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/wavheader.h"
#include "reference/gentune.h"
#include "reference/reference.h"
#include "reference/state.h"
#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace reference {
// Names the kind in the test's name and messages.
void PrintTo(tunekind kind, std::ostream* out) { *out << kindname(kind); }
}  // namespace reference

namespace {

struct renderoptions {
    bool sixteen;
    float gain;
    int blockframes;
};

// The gain as the command line takes it; strtof reads it back to the same
// float. An infinite gain is written as a number too large for a float.
std::string gaintext(float gain) {
    if (std::isinf(gain)) return gain > 0 ? "1e39" : "-1e39";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, gain).ptr;
    return std::string(text, end);
}

std::string describe(const renderoptions& o) {
    std::string text = o.sixteen ? "-16 " : "";
    return text + "-g " + gaintext(o.gain) + " -s " + std::to_string(o.blockframes);
}

// The product's side of the comparison: what the program makes of the tune,
// rendered in this process through the library's public API, in the
// program's blocks, with the program's header and messages. The one place
// that knows how the product is run.
reference::result renderwithproduct(const fs::path& tunedir, const renderoptions& o,
                                    int loopblocks) {
    reference::result r;
    wavelark_error error{};
    const tunehandle tune(
        wavelark_open(tunedir.c_str(), loopblocks > 0 ? WAVELARK_LOOP : 0, &error));
    r.err = error.warnings;
    auto fail = [&](const wavelark_error& e) {
        (e.stream == 1 ? r.out : r.err) += std::string(e.message) + "\n";
        r.status = 1;
        return r;
    };
    if (!tune) return fail(error);
    const rendering data =
        renderall(tune.get(), o.sixteen, o.gain, static_cast<std::size_t>(o.blockframes),
                  loopblocks > 0 ? static_cast<std::size_t>(loopblocks) : SIZE_MAX);
    // Also the values rendered before an error.
    r.wrapped = wavelark_wrapped(tune.get());
    if (data.error) return fail(*data.error);
    std::ostringstream header;
    write_header(header, static_cast<std::uint32_t>(data.data.size()), o.sixteen);
    const std::string head = header.str();
    r.wav.assign(head.begin(), head.end());
    r.wav.insert(r.wav.end(), data.data.begin(), data.data.end());
    r.status = 0;
    return r;
}

// A frame's values as text, or "none" past the end of the data.
std::string frameat(const std::vector<std::uint8_t>& wav, std::size_t frame, bool sixteen) {
    const std::size_t width = sixteen ? 4 : 2;
    const std::size_t at = 44 + frame * width;
    if (at + width > wav.size()) return "none";
    std::ostringstream text;
    if (!sixteen) {
        text << '(' << int{wav[at]} << ", " << int{wav[at + 1]} << ')';
    } else {
        auto value = [&](std::size_t i) {
            return static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8));
        };
        text << '(' << value(at) << ", " << value(at + 2) << ')';
    }
    return text.str();
}

// Where two outputs part, in the program's terms; empty when they agree.
std::string difference(const reference::result& expected, const reference::result& got,
                       bool sixteen) {
    std::ostringstream text;
    if (expected.status != got.status)
        text << "exit status: reference " << expected.status << ", product " << got.status << '\n';
    if (expected.out != got.out)
        text << "standard output: reference \"" << expected.out << "\", product \"" << got.out
             << "\"\n";
    if (expected.err != got.err)
        text << "standard error: reference \"" << expected.err << "\", product \"" << got.err
             << "\"\n";
    if (expected.wrapped != got.wrapped)
        text << "values that wrapped: reference " << expected.wrapped << ", product " << got.wrapped
             << '\n';
    if (expected.wav == got.wav) return text.str();
    if (expected.wav.empty() || got.wav.empty()) {
        text << "output file: reference " << (expected.wav.empty() ? "none" : "written")
             << ", product " << (got.wav.empty() ? "none" : "written") << '\n';
        return text.str();
    }
    std::size_t at = 0;
    while (at < expected.wav.size() && at < got.wav.size() && expected.wav[at] == got.wav[at]) ++at;
    if (at < 44) {
        text << "header byte " << at << '\n';
    } else {
        const std::size_t frame = (at - 44) / (sixteen ? 4 : 2);
        text << "first differing frame " << frame << ": reference "
             << frameat(expected.wav, frame, sixteen) << ", product "
             << frameat(got.wav, frame, sixteen) << '\n';
    }
    text << "file sizes: reference " << expected.wav.size() << ", product " << got.wav.size()
         << '\n';
    return text.str();
}

// Renders the tune both ways, looping for `loopblocks` blocks if that is
// above 0; on a difference, fails with `context`, the options and where the
// outputs part. Returns whether they agree.
bool agree(const fs::path& tunedir, const renderoptions& o, const std::string& context,
           int loopblocks = 0) {
    const reference::result expected =
        reference::render(tunedir, o.sixteen, o.gain, o.blockframes, loopblocks);
    const reference::result got = renderwithproduct(tunedir, o, loopblocks);
    const std::string parted = difference(expected, got, o.sixteen);
    EXPECT_EQ(parted, "") << context << ", options " << describe(o)
                          << (loopblocks > 0 ? ", looping" : "") << ", tune in " << tunedir;
    return parted.empty();
}

int tunesperkind() {
    if (const char* figure = std::getenv("WAVELARK_REFERENCE_TUNES")) return std::atoi(figure);
    return WAVELARK_REFERENCE_TUNES;
}

const std::vector<int> blocksizes = {1, 7, 11025, 4096};
const std::vector<float> gains = {1.0f, 0.5f, 0.9999999f, 3.0f, 70000.0f, -2.0f};

// Every width, block size and gain comes round once in 24 seeds.
renderoptions optionsfor(int seed, bool sixteen) {
    const int combination = 2 * seed + (sixteen ? 1 : 0);
    return {sixteen, gains[static_cast<std::size_t>(combination / 8 % 6)],
            blocksizes[static_cast<std::size_t>(combination / 2 % 4)]};
}

class RandomTunes : public ::testing::TestWithParam<reference::tunekind> {};

TEST_P(RandomTunes, RenderAsTheReferenceDoesByteForByte) {
    const reference::tunekind kind = GetParam();
    scratchdir dir;
    const int count = tunesperkind();
    int tunes = 0;
    int renders = 0;
    for (int seed = 1; seed <= count; ++seed) {
        ++tunes;
        const fs::path tune = dir.path() / (reference::kindname(kind) + std::to_string(seed));
        reference::writetune(reference::gentune(static_cast<std::uint64_t>(seed), kind), tune);
        bool same = true;
        for (const bool sixteen : {false, true}) {
            const std::string context =
                "seed " + std::to_string(seed) + " of kind " + reference::kindname(kind);
            same = agree(tune, optionsfor(seed, sixteen), context) && same;
            ++renders;
        }
        // A tune that parts stays in the scratch folder, which is kept; the
        // first one is enough to go on.
        if (!same) break;
        fs::remove_all(tune);
    }
    std::cout << tunes << " " << reference::kindname(kind) << " tunes, " << renders
              << " renders compared" << std::endl;
}

// A looping tune starts each channel's file again when it runs out, so its
// channels drift apart pass after pass; rendered for about two and a half
// times the length of one pass.
TEST_P(RandomTunes, LoopAsTheReferenceDoesByteForByte) {
    const reference::tunekind kind = GetParam();
    scratchdir dir;
    const int count = std::max(1, tunesperkind() / 3);
    int renders = 0;
    for (int seed = 1; seed <= count; ++seed) {
        const fs::path tune = dir.path() / (reference::kindname(kind) + std::to_string(seed));
        reference::writetune(reference::gentune(static_cast<std::uint64_t>(seed), kind), tune);
        wavelark_error error{};
        const tunehandle once(wavelark_open(tune.c_str(), 0, &error));
        ASSERT_TRUE(once) << error.message;
        const std::int64_t length = wavelark_frames(once.get(), nullptr, &error);
        const std::int64_t second = 44100;
        const std::int64_t frames =
            std::min<std::int64_t>(length > 0 ? length * 5 / 2 : second, 20 * second);
        bool same = true;
        for (const bool sixteen : {false, true}) {
            const renderoptions o = optionsfor(seed, sixteen);
            const auto blocks = static_cast<int>(frames / o.blockframes + 1);
            const std::string context =
                "seed " + std::to_string(seed) + " of kind " + reference::kindname(kind);
            same = agree(tune, o, context, blocks) && same;
            ++renders;
        }
        if (!same) break;
        fs::remove_all(tune);
    }
    std::cout << renders << " looping renders of " << reference::kindname(kind) << " tunes compared"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RandomTunes, ::testing::ValuesIn(reference::allkinds()),
                         [](const auto& info) { return reference::kindname(info.param); });

struct edgetune {
    std::string name;
    std::string index;
    std::vector<std::string> channels;
};

// Tunes at the edges of the notation that random tunes seldom reach.
const std::vector<edgetune> edgetunes = {
    // A period of 0 after a cycle of 100: the running cycle ends into a cycle
    // of 0 (65535 on ptri), which only a later note resets.
    {"periodzero", "5 0 1 2 3 4",
     std::vector<std::string>(5,
                              "l1 v200 n-1/40 c300 w(0)500 w(0)200 w(100)300 r10 w(0)300 "
                              "w(7)300 r50\n")},
    {"periodzerofromstart", "4 1 3 4 2", std::vector<std::string>(4, "l1 w(0)3000 w()100 r5\n")},
    // Runs and widths of 0, also as the last characters of a file.
    {"runzero",
     "4 0 1 3 4",
     {"v100 n5/ s5/ l1000 c4 n-5~ s-5~ d4 r1\n", "v100 s5~ n7/ l700 c4 n-3~0 e5\n",
      "l1000 n9/ s9~ a4 s-9/ n-9~ g4 r1\nn5/", "l500 s30~ n-30/ o2 c9 s5~"}},
    // Tremolo and vibrato widths over 2^31 frames: the window of 2 widths wraps.
    {"hugewidths",
     "4 1 0 3 4",
     {"l3000 n50~2147483648 c4 n-50~3000000000 d4 n100~2147483748 e4 r1\n",
      "l3000 s50~2147483648 c4 s-30~2147483700 e4 s7~4294967295 g4 r1\n",
      "l3000 n-120~2147483649 s90~2147483650 a4 r1\n",
      "l3000 s-60~2147483649 n127~4294967294 c4 r1\n"}},
    // Vibratos deeper than the period: a cycle of 0 becomes 65535, a negative
    // one more than 4 billion frames (the floor rule holds ptri at 1).
    {"deepvibrato", "5 0 1 2 3 4",
     std::vector<std::string>(5, "l2000 o4 s-100~1 a4 s-300~100 a4 s-250~7 c4 r1\n")},
    // Sweeps falling past the period, and rising very far.
    {"fallingsweeps", "5 0 1 2 3 4",
     std::vector<std::string>(5,
                              "l2000 o4 s-20/1 a4 s-2000000000/1 c4 s5000/1 e4 s-10/3 g4 "
                              "s2147483647/1 a2 r1\n")},
    // Ring modulation against resting partners, higher and lower.
    {"restingpartners",
     "4 1 3 4 0",
     {"v200 *1 l2000 c8 r2 e4 r1\n", "v220 r4 l2000 e4 r4 *0 r4\n", "*3 v255 l1000 r4 g8 r4\n",
      "*2 v250 l1000 a8 r8\n"}},
    // Partners that name no channel: beyond the count, itself, and numbers
    // past 2^31 that read as negative.
    {"strangepartners",
     "3 1 3 4",
     {"*3 l2000 c4 *4294967295 d4 *2147483648 e4 *0 f4 r1\n", "*1 l2000 c4 *0 d4 r1\n",
      "*9 l2000 c4 *1 e4 r1\n"}},
    // Inflections 0 and 1, on every shape, with an envelope that moves.
    {"inflections", "5 0 1 2 3 4",
     std::vector<std::string>(5,
                              "v255 n-1/30 l2000 i. c4 i.99999999 d4 i.9 w(1)4 i.5 w(3)4 "
                              "r1\n")},
    // Levels that clamp and wrap: swells, fades, volumes over 255.
    {"levels", "4 0 1 3 4",
     std::vector<std::string>(4,
                              "v300 n127/1 l3000 c4 v255 n-128/1 d4 v0 n-200/3 e4 v10 "
                              "n-50~4 f4 v250 n3/1 g4 r1\n")},
    // Negative wave types are silent but keep time, also as ring partners;
    // wave types above 4 play square; more than 4 channels keep the first 4.
    {"wavetypes",
     "6 -1 7 3 -5 2 2",
     {"*1 l4000 o4 c4 e4 r1\n", "*0 l4000 o4 c4 e4 r1\n", "*3 l4000 o3 g8 r1\n",
      "*2 l4000 o4 c4 e4 r1\n"}},
    // Files of blanks and comments only: a second of silence.
    {"silence", "2 0 1", {"; nothing\n  \n", ";comment without line end"}},
    {"emptyfiles", "3 0 1 2", {"", "", ""}},
    {"nochannels", "0", {}},
    // Events longer than the block and ones of one frame, ending together.
    {"lengths", "3 0 3 4", {"l0 c d e l1 f g r a", "l44100 c1", "l22050 r1 w(50)1"}},
    // Channels whose input ends while their last event still runs.
    {"cutshort", "2 1 3", {"l3000 c4 e4", "l3000 c2 r1"}},
    // Notation errors, after some frames are rendered.
    {"badsyntax", "2 0 1", {"l1000 c4 x", "l1000 c8 r1\n"}},
    {"badpitch", "1 0", {"l500 o6 a1 b#1"}},
    {"hugeoctave", "1 0", {"l500 c1 o4294967295 c1"}},
    {"badw", "1 0", {"l500 c1 w100"}},
    {"openw", "1 0", {"l500 c1 w(100 4"}},
    {"badenvelope", "1 0", {"l500 c1 n5 /3"}},
    {"badsweep", "1 0", {"l500 c1 s10:441"}},
    {"badinflection", "1 0", {"l500 c1 i0.5 c1"}},
    {"badpan", "1 0", {"l500 c1 p .5 c1"}},
    {"envelopeatend", "1 0", {"l500 c1 n"}},
    {"carriagereturn", "1 0", {"l500 c1\r\nd1\r\n"}},
    {"wattheend", "2 1 3", {"l500 c1 w", "l500 c1 w(30"}},
    // The tune folder: missing files, bad counts and wave types.
    {"missingchannel", "3 0 1 2", {"c1", "c1"}},
    {"badcount", "two square", {"c1"}},
    {"negativecount", "-1", {"c1"}},
    {"missingwavetype", "2 0", {"c1", "c1"}},
};

TEST(EdgeTunes, RenderAsTheReferenceDoesByteForByte) {
    scratchdir dir;
    const std::vector<renderoptions> options = {
        {false, 1.0f, 7}, {true, 1.0f, 11025}, {true, 0.5f, 1}, {false, 0.9999999f, 11025}};
    for (const edgetune& e : edgetunes) {
        const fs::path tune = dir.tune(e.name, e.index, e.channels);
        for (const renderoptions& o : options) agree(tune, o, "tune " + e.name);
    }
    // No tune folder at all.
    agree(dir.path() / "absent", {true, 1.0f, 11025}, "a missing tune folder");
}

// Gains so large that the scaled sums leave the int32 range, an infinite
// one, whose product with a silent sample is not a number, and gains on
// either side of the largest ones whose sums stay well within range.
TEST(EdgeTunes, SaturatingGainsRenderAsTheReferenceDoes) {
    scratchdir dir;
    const fs::path tune =
        dir.tune("loud", "4 0 1 3 4",
                 std::vector<std::string>(4, "v255 l1500 p.99999999 c4 p. e4 p.3 g4 *1 c4 r1\n"));
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float gain : {1e9f, -1e9f, 3e38f, infinity, -infinity, 65536.0f, 65537.0f, -65536.0f,
                             1024.0f, 1024.5f, -1024.0f})
        for (const bool sixteen : {false, true}) agree(tune, {sixteen, gain, 4096}, "tune loud");
}

// The reference's own noise sequence is the C library's unseeded rand().
#if defined(__GLIBC__)
TEST(ReferenceRandoms, FollowTheUnseededRandOfTheCLibrary) {
    std::srand(1);
    reference::randomsequence sequence;
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(sequence.next(), std::rand()) << "number " << i;
}
#endif

// The reference's generators against sample tables worked out by hand from
// the rules: period 10, volume 100, inflection 0.25, phases 1..9 then 0.
TEST(ReferenceWaveforms, FollowTheWorkedCycleOfEachShape) {
    struct shape {
        const char* name;
        std::uint8_t (*generator)(reference::notestate&);
        std::vector<int> samples;
    };
    const std::vector<shape> shapes = {
        {"square", reference::square, {100, 100, 0, 0, 0, 0, 0, 0, 0, 100}},
        {"tri", reference::tri, {40, 80, 94, 80, 67, 54, 41, 27, 14, 0}},
        {"sine", reference::sine, {97, 79, 39, 20, 6, 0, 2, 12, 29, 50}},
        {"ptri", reference::ptri, {37, 75, 94, 82, 69, 57, 44, 32, 19, 0}},
    };
    for (const shape& s : shapes) {
        reference::notestate n;
        n.period = 10;
        n.cycle = 10;
        n.volume = 100;
        n.inflection = 0.25f;
        std::vector<int> got;
        for (int frame = 0; frame < 10; ++frame) {
            got.push_back(s.generator(n));
            ++n.sample;
        }
        EXPECT_EQ(got, s.samples) << s.name;
    }
}

// Worked modulation examples: a sweep's steps, the floor and zero rules,
// and a tremolo's truncated levels.
TEST(ReferenceModulation, FollowsTheWorkedSweepsAndTremolos) {
    reference::notestate sweep;
    sweep.period = 200;
    sweep.cycle = 200;
    sweep.sweeprise = -10;
    sweep.sweeprun = 441;
    std::vector<reference::frames> cycles;
    for (reference::frames s = 0; s <= 965; ++s) {
        sweep.sample = s;
        const reference::frames before = sweep.cycle;
        reference::cyclestep(sweep, false);
        if (sweep.cycle != before) cycles.push_back(sweep.cycle);
    }
    EXPECT_EQ(cycles, (std::vector<reference::frames>{196, 187, 179}));

    reference::notestate steep;
    steep.period = 10;
    steep.cycle = 10;
    steep.sweeprise = -20;
    steep.sweeprun = 1;
    steep.sample = 9;
    steep.phase = 9;
    reference::notestate exchanged = steep;
    reference::cycleupdate(steep, false);
    reference::cycleupdate(exchanged, true);
    EXPECT_EQ(steep.cycle, 1u);
    EXPECT_EQ(exchanged.cycle, 4294967296u - 170u);

    reference::notestate tremolo;
    tremolo.volume = 100;
    tremolo.envrise = 50;
    tremolo.envrun = 4;
    tremolo.tremolo = true;
    std::vector<int> levels;
    for (reference::frames s = 0; s <= 8; ++s) {
        tremolo.sample = s;
        levels.push_back(reference::levelstep(tremolo));
    }
    EXPECT_EQ(levels, (std::vector<int>{100, 112, 125, 137, 150, 137, 125, 112, 100}));
}

}  // namespace
