// --info through the program: the report's lengths, peaks and wraps, and a
// safe gain that is the largest found: it does not wrap, and the next float
// above it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A square at inflection 1 holds its level in every frame: at v255 and pan
// 0 the left side is 4096 in 16-bit (128, half the volume, times 32) and 255
// in 8-bit, the right side 0. 1000 frames and the closing frame.
const std::string constantleft = "i.99999999 p. v255 l1000 c1\n";

// What the library gives for the whole tune at one gain, with some channels
// muted: the wrap count and the peak of each side.
struct loudness {
    std::uint64_t wrapped = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

loudness libraryloudness(const fs::path& tune, const std::vector<int>& muted, bool sixteen,
                         float gain) {
    const tunehandle t = openfolder(tune);
    for (const int c : muted) EXPECT_EQ(wavelark_mute(t.get(), c, 1), 0);
    const rendering r = renderall(t.get(), sixteen, gain, 4096);
    EXPECT_FALSE(r.error);
    loudness l;
    const std::size_t width = sixteen ? 2 : 1;
    for (std::size_t i = 0; i < r.data.size() / width; ++i) {
        const std::int32_t v =
            sixteen ? std::abs(static_cast<std::int16_t>(r.data[2 * i] | (r.data[2 * i + 1] << 8)))
                    : r.data[i];
        std::int32_t& peak = i % 2 == 0 ? l.left : l.right;
        peak = std::max(peak, v);
    }
    l.wrapped = wavelark_wrapped(t.get());
    return l;
}

// The report's line that starts with `label`, without the label; "" when
// there is none.
std::string reportline(const std::string& report, const std::string& label) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(label)) return line.substr(label.size());
    return "";
}

// The number a text starts with, after blanks; -1 when there is none.
long long firstnumber(const std::string& text) {
    std::istringstream in(text);
    long long number = -1;
    in >> number;
    return number;
}

// The gain of the report's "safe gain" line, as printed; fails when there
// is none.
std::string safegaintext(const std::string& report) {
    const std::string line = reportline(report, "safe gain   -g ");
    EXPECT_NE(line, "") << report;
    return line.substr(0, line.find(' '));
}

}  // namespace

// A case worked out by hand: the left side is 4096 in every frame, so
// 4096 x gain reaches 32768, the first value that wraps, at a gain of 8
// exactly (4096 is a power of 2: the product is exact), and the largest
// gain that does not wrap is the float just below 8. The whole report, as
// it reads.
TEST(Info, ReportsAHandCheckedCaseExactly) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {constantleft});
    const runresult r = runwavelark({"--info", "-16"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "tune        tune: 1 channel, 16-bit, -g 1\n"
              "length       1001 frames  0:00.022\n"
              "in the WAV  11025 frames  0:00.250  (1 block of 11025 frames)\n"
              "\n"
              "channel     notation ends          written length         last note\n"
              "0           1000 frames  0:00.022  1000 frames  0:00.022  ends as written\n"
              "\n"
              "peak        left   4096 of 32768  (12.5%)\n"
              "            right     0 of 32768  (0.0%)\n"
              "wrapped     0 of 2002 values\n"
              "safe gain   -g 7.9999995 is the largest gain found that does not wrap\n"
              "            (rendered again at that gain: 0 values wrapped; peaks 32767 left, 0 "
              "right)\n");
    EXPECT_EQ(std::strtof("7.9999995", nullptr), std::nextafter(8.0f, 0.0f));

    // At -g 10 the left side wraps in every frame of the tune.
    const runresult loud = runwavelark({"--info", "-16", "-g", "10", "-s", "100"}, dir.path());
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(reportline(loud.out, "in the WAV  "),
              "1100 frames  0:00.024  (11 blocks of 100 frames)");
    EXPECT_EQ(reportline(loud.out, "wrapped     "),
              "1001 of 2002 values: where a sum wraps, the mix turns to noise");
    EXPECT_EQ(safegaintext(loud.out), "7.9999995");
    EXPECT_EQ(reportline(loud.out, "to fix      "),
              "render with -g 7.9999995, or lower the volumes (v) of the loudest channels");

    // 8-bit adds the raw level, 255, scaled by the gain in single precision:
    // the largest gain whose product stays below 256.
    float expected = 256.0f / 255.0f;
    while (255.0f * expected >= 256.0f) expected = std::nextafter(expected, 0.0f);
    while (255.0f * std::nextafter(expected, 2.0f) < 256.0f)
        expected = std::nextafter(expected, 2.0f);
    const runresult eight = runwavelark({"--info", "-g", "3"}, dir.path());
    EXPECT_EQ(eight.status, 0);
    EXPECT_EQ(std::strtof(safegaintext(eight.out).c_str(), nullptr), expected);
    EXPECT_EQ(reportline(eight.out, "            (or render 16-bit"),
              ", -16, which has far more room than 8-bit)");
}

// On a tune whose wraps follow no simple rule (ring modulation, noise, gains
// that cut the sum after each channel), the gain found is the largest found:
// the library renders it without a wrap and the next float above it with
// one. The peaks and the wrap count at the chosen gain are the library's,
// and every render of the search hears only the channels chosen.
TEST(Info, FindsAGainThatDoesNotWrapNextToOneThatDoes) {
    struct gaincase {
        std::vector<std::string> args;
        bool sixteen;
        float gain;
        std::vector<int> muted;
    };
    const std::vector<gaincase> cases = {
        {{}, false, 1.0f, {}},
        {{"-16"}, true, 1.0f, {}},
        {{"-16", "-g", "9"}, true, 9.0f, {}},
        {{"-g", "2.5"}, false, 2.5f, {}},
        {{"-16", "--mute", "1"}, true, 1.0f, {1}},
        {{"-16", "--solo", "0,3", "-g", "40"}, true, 40.0f, {1, 2}},
        {{"-16", "-g", "-3"}, true, -3.0f, {}},
        {{"-g", "0"}, false, 0.0f, {}},
    };
    scratchdir dir;
    const fs::path tune = ringandnoise(dir);
    for (const gaincase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("--info");
        const runresult r = runwavelark(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string text = safegaintext(r.out);
        const float safe = std::strtof(text.c_str(), nullptr);
        ASSERT_GT(safe, 0.0f) << text;
        EXPECT_EQ(libraryloudness(tune, c.muted, c.sixteen, safe).wrapped, 0u) << text;
        EXPECT_GT(libraryloudness(tune, c.muted, c.sixteen,
                                  std::nextafter(safe, std::numeric_limits<float>::max()))
                      .wrapped,
                  0u)
            << text;

        const loudness chosen = libraryloudness(tune, c.muted, c.sixteen, c.gain);
        EXPECT_EQ(firstnumber(reportline(r.out, "peak        left")), chosen.left) << r.out;
        EXPECT_EQ(firstnumber(reportline(r.out, "            right")), chosen.right) << r.out;
        EXPECT_EQ(firstnumber(reportline(r.out, "wrapped")), chosen.wrapped) << r.out;
        EXPECT_EQ(reportline(r.out, "to fix      ") != "", chosen.wrapped > 0) << r.out;
    }
}

// Silence never wraps, at any gain the search can try: the report says so
// instead of a gain.
TEST(Info, SaysWhenNoGainMakesTheMixWrap) {
    struct silentcase {
        const char* what;
        std::string index;
        std::vector<std::string> channels;
    };
    const std::vector<silentcase> cases = {
        {"volume 0", "2 0 3\n", {"v0 l1000 c4\n", "v0 l1000 o2 e3\n"}},
        {"rests", "1 1\n", {"l1000 r4\n"}},
        {"no channels", "0\n", {}},
    };
    for (const silentcase& c : cases) {
        SCOPED_TRACE(c.what);
        scratchdir dir;
        dir.tune("tune", c.index, c.channels);
        for (const char* width : {"-16", "-g"}) {
            std::vector<std::string> args = {"--info", width};
            if (std::string(width) == "-g") args.push_back("5");
            const runresult r = runwavelark(args, dir.path());
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(reportline(r.out, "safe gain   "),
                      "no limit found: not even -g 3.4028235e+38, the largest gain, makes a "
                      "value wrap");
            EXPECT_EQ(reportline(r.out, "wrapped     ").substr(0, 2), "0 ");
        }
    }
}

// Each channel's line gives where its notation ends and its written length,
// as the library measures them, and says when its last note rings on to the
// end of the tune, or when it has no notes; a channel left out of the mix is
// marked.
TEST(Info, ReportsEachChannelsLengthAndALastNoteThatRingsOn) {
    scratchdir dir;
    const fs::path tune =
        dir.tune("tune", "3 0 1 0\n", {"l1000 o4 c4 r1\n", "l1000 o4 e1\n", "; nothing yet\n"});
    const runresult r = runwavelark({"--info", "--mute", "2"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const tunehandle t = openfolder(tune);
    std::vector<wavelark_channel_info> info(3);
    const std::int64_t frames = wavelark_frames(t.get(), info.data(), nullptr);
    ASSERT_EQ(frames, 5001);
    ASSERT_EQ(info[1].rings_on, 1);
    EXPECT_EQ(reportline(r.out, "length      "), " 5001 frames  0:00.113");
    EXPECT_EQ(reportline(r.out, "0           "),
              std::to_string(info[0].input_end) + " frames  0:00.113  " +
                  std::to_string(info[0].length) + " frames  0:00.113  ends as written");
    EXPECT_EQ(
        reportline(r.out, "1           "),
        std::to_string(info[1].input_end) + " frames  0:00.022  " + std::to_string(info[1].length) +
            " frames  0:00.022  rings on to the end of the tune: end the channel with a rest");
    EXPECT_EQ(reportline(r.out, "2 (muted)   "),
              "   0 frames  0:00.000     0 frames  0:00.000  no notes");
}

// --info writes no file, whatever -o says, and prints its report on standard
// output even with "-o -"; an error in the notation ends it as a render
// would, with the same message on the same stream and no report; a report
// that cannot be written is an error.
TEST(Info, WritesNothingAndEndsOnTheTunesErrorsAsARenderDoes) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {constantleft});
    for (const std::string out : {"out.wav", "-"}) {
        SCOPED_TRACE(out);
        const runresult r = runwavelark({"-o", out, "--info"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("tune        tune: 1 channel, 8-bit, -g 1\n")) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{"tune"});
    }

    scratchdir broken;
    broken.tune("tune", "2 0 0\n", {"l1000 o4 c4\n", "l1000 o4 c4 x\n"});
    const runresult rendered = runwavelark({"-o", "out.wav"}, broken.path());
    const runresult reported = runwavelark({"--info"}, broken.path());
    EXPECT_EQ(reported.status, 1);
    EXPECT_EQ(reported.out, "ERROR: invalid syntax at character 12 of line 0 of channel 1\n");
    EXPECT_EQ(reported.out, rendered.out);
    EXPECT_EQ(reported.err, rendered.err);

    launch how;
    how.args = {"--info"};
    how.cwd = dir.path();
    how.closed = {1};
    const runresult closed = start(how);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err,
              "wavelark: cannot write the report to standard output: Bad file descriptor\n");
}
