// Reading a tune without rendering, through the C API: the commands of a
// channel with where they stand, when their events start and the settings
// they leave, and the lints, each with a tune that shows it and one that
// must stay silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/api.h"

using namespace testing_support;

namespace {

tunehandle openwith(const std::string& channels, const std::vector<std::string>& texts) {
    tunetexts t;
    t.channels = channels;
    for (const std::string& text : texts) t.texts.emplace_back(text);
    wavelark_error error{};
    // EXPECT rather than ASSERT, so a failed open reports the library's message and returns an
    // empty handle instead of ending a helper that returns a value.
    tunehandle tune(openmemory(t, 0, &error));
    EXPECT_TRUE(tune) << error.message;
    return tune;
}

std::vector<wavelark_command> commandsof(wavelark_tune* tune, int channel, int first = 0,
                                         int last = 1 << 30) {
    // The first call, with no buffer, only counts; the second fills a buffer of that size and must
    // report the same count. A negative count leaves the vector empty.
    const long count = wavelark_commands(tune, channel, first, last, nullptr, 0);
    EXPECT_GE(count, 0);
    std::vector<wavelark_command> out(static_cast<std::size_t>(std::max(count, 0L)));
    EXPECT_EQ(wavelark_commands(tune, channel, first, last, out.data(), out.size()), count);
    return out;
}

std::vector<wavelark_lint> lintsof(wavelark_tune* tune) {
    // The same count-then-fill pattern as commandsof, for the lints of the whole tune.
    const long count = wavelark_survey(tune, nullptr, 0);
    EXPECT_GE(count, 0);
    std::vector<wavelark_lint> out(static_cast<std::size_t>(std::max(count, 0L)));
    EXPECT_EQ(wavelark_survey(tune, out.data(), out.size()), count);
    return out;
}

TEST(Commands, EachStandsWhereItsLetterIsAndStartsWhereTheLastEventEnded) {
    // With l100, c#4 lasts 400 frames and w(90)2 lasts 200. The bare r is listed with length 0,
    // yet the next event starts at 401, one frame later; settings have event 0 and sit at the
    // start of the next event. Nothing after ";" on its line becomes a command.
    const tunehandle tune = openwith("1 0\n", {"l100 o4 c#4 r\n  v300 w(90)2 ; end\n*3 e\n"});
    const std::vector<wavelark_command> c = commandsof(tune.get(), 0);
    ASSERT_EQ(c.size(), 8u);
    struct expected {
        char letter;
        int event, line, character, endline, endcharacter;
        long long start, length;
    };
    const expected want[] = {
        {'l', 0, 0, 0, 0, 4, 0, 0},    {'o', 0, 0, 5, 0, 7, 0, 0},
        {'c', 1, 0, 8, 0, 11, 0, 400}, {'r', 1, 0, 12, 0, 13, 400, 0},
        {'v', 0, 1, 2, 1, 6, 401, 0},  {'w', 1, 1, 7, 1, 13, 401, 200},
        {'*', 0, 2, 0, 2, 2, 601, 0},  {'e', 1, 2, 3, 2, 4, 601, 0},
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].letter, want[i].letter);
        EXPECT_EQ(c[i].event, want[i].event);
        EXPECT_EQ(c[i].line, want[i].line);
        EXPECT_EQ(c[i].character, want[i].character);
        EXPECT_EQ(c[i].end_line, want[i].endline);
        EXPECT_EQ(c[i].end_character, want[i].endcharacter);
        EXPECT_EQ(c[i].start, want[i].start);
        EXPECT_EQ(c[i].length, want[i].length);
    }
}

TEST(Commands, CarryThePitchAndTheSettingsInForce) {
    const tunehandle tune =
        openwith("2 1 3\n", {"o4 a4 b#1 v300 n-3/7 s2~9 i.25 p.75 *1 w(50)\n", "c\n"});
    const std::vector<wavelark_command> c = commandsof(tune.get(), 0);
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[1].pitch, 4 * 12 + 9);
    EXPECT_EQ(c[1].period, 100);
    // v300 is read as volume 44, which is 300 minus 256.
    EXPECT_EQ(c[2].pitch, 5 * 12);  // b# in octave 4 is the c above
    EXPECT_EQ(c[3].volume, 44);
    EXPECT_EQ(c[4].envelope_rise, -3);
    EXPECT_EQ(c[4].envelope_run, 7u);
    EXPECT_EQ(c[4].tremolo, 0);
    EXPECT_EQ(c[5].sweep_rise, 2);
    EXPECT_EQ(c[5].vibrato, 1);
    EXPECT_FLOAT_EQ(c[6].inflection, 0.25f);
    EXPECT_FLOAT_EQ(c[7].pan, 0.75f);
    EXPECT_EQ(c[8].partner, 1);
    EXPECT_EQ(c[8].partner_wave, 3);
    EXPECT_EQ(c[9].pitch, -1);
    EXPECT_EQ(c[9].period, 50);
}

TEST(Commands, OnlyThoseOnTheLinesAskedForAndNoMoreThanFit) {
    const tunehandle tune = openwith("1 0\n", {"c4\nd4 e4\nf4\n"});
    const std::vector<wavelark_command> second = commandsof(tune.get(), 0, 1, 1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].letter, 'd');
    // With no l command, c4 and d4 each last 176400 frames, so e4 starts at 352800.
    EXPECT_EQ(second[1].start, 2 * 44100 * 4);
    wavelark_command one{};
    EXPECT_EQ(wavelark_commands(tune.get(), 0, 0, 2, &one, 1), 4);
    EXPECT_EQ(one.letter, 'c');
    // A channel the tune lacks, or no tune at all, gives -1.
    EXPECT_EQ(wavelark_commands(tune.get(), 1, 0, 2, nullptr, 0), -1);
    EXPECT_EQ(wavelark_commands(nullptr, 0, 0, 2, nullptr, 0), -1);
}

TEST(Commands, StopAtTheChannelsFirstError) {
    // The commands before x are still listed.
    const tunehandle tune = openwith("1 0\n", {"c4 d4 x e4\n"});
    const std::vector<wavelark_command> c = commandsof(tune.get(), 0);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].letter, 'd');
}

// Every channel's events, added up, end where measuring the tune says.
TEST(Commands, AddUpToTheLengthsTheTuneIsMeasuredWith) {
    for (const auto& dir : exampletunes()) {
        SCOPED_TRACE(dir.string());
        const tunehandle tune = openfolder(dir);
        const int channels = wavelark_channels(tune.get());
        std::vector<wavelark_channel_info> info(static_cast<std::size_t>(channels));
        wavelark_error error{};
        ASSERT_GE(wavelark_frames(tune.get(), info.data(), &error), 0) << error.message;
        for (int ch = 0; ch < channels; ++ch) {
            long long end = 0;
            for (const wavelark_command& c : commandsof(tune.get(), ch))
                if (c.event) end = c.start + std::max<long long>(c.length, 1);
            EXPECT_EQ(end, info[ch].length) << "channel " << ch;
        }
    }
}

struct lintcase {
    const char* name;
    std::string channels;
    std::vector<std::string> texts;
    // kind, channel, line, character, message; nothing for a silent tune
    std::vector<std::tuple<int, int, int, int, std::string>> want;
};

TEST(Survey, FindsEachLintAtItsCommandAndStaysSilentOnItsCleanTwin) {
    const std::vector<lintcase> cases = {
        {"a note and a rest without a length",
         "1 0\n",
         {"l100 c4 d#\n r c4 r1\n"},
         {{WAVELARK_LINT_NO_LENGTH, 0, 0, 8, "d# has no length: it lasts one frame"},
          {WAVELARK_LINT_NO_LENGTH, 0, 1, 1, "r has no length: it lasts one frame"}}},
        {"lengths written, 0 included", "1 0\n", {"l100 c4 d#1 r0 w(100)2 r1\n"}, {}},
        {"a w note without a length",
         "1 0\n",
         {"w(100) r1\n"},
         {{WAVELARK_LINT_NO_LENGTH, 0, 0, 0, "w(100) has no length: it lasts one frame"}}},
        {"a volume over 255",
         "1 0\n",
         {"v300 c4 v0256 c4 r1\n"},
         {{WAVELARK_LINT_VOLUME_WRAPS, 0, 0, 0, "v300 wraps around to volume 44: the most is 255"},
          {WAVELARK_LINT_VOLUME_WRAPS, 0, 0, 8,
           "v0256 wraps around to volume 0: the most is 255"}}},
        {"volumes up to 255", "1 0\n", {"v255 c4 v000255 c4 v0 c4 r1\n"}, {}},
        {"a partner the tune does not have",
         "2 1 1\n",
         {"*2 c4 r1\n", "c4 r1\n"},
         {{WAVELARK_LINT_NO_PARTNER, 0, 0, 0,
           "*2 names channel 2, which the tune does not have: no ring modulation"}}},
        {"partners the tune has, and the channel's own number",
         "2 1 1\n",
         {"*1 c4 *0 r1\n", "*0 c4 r1\n"},
         {}},
        {"a last note that rings on, in a shorter channel",
         "2 0 0\n",
         {"l100 c1\n", "l100 c4 r1\n"},
         {{WAVELARK_LINT_SHORTER, 0, 0, 5,
           "its last event ends at frame 100 (0:00.002), the longest channel's at frame 500 "
           "(0:00.011)"},
          {WAVELARK_LINT_RINGS_ON, 0, 0, 5,
           "its last note goes on sounding from frame 100 to the end of the tune at frame 501; "
           "end the channel with a rest"}}},
        {"channels of one length, ended by rests", "2 0 0\n", {"l100 c1 r4\n", "l100 c4 r1\n"}, {}},
        {"a silent channel has no length to compare",
         "2 0 0\n",
         {"; nothing yet\n", "c4 r1\n"},
         {}},
        {"per-channel lints beside another channel's error",
         "2 0 0\n",
         {"c4 x\n", "v999 c4 r1\n"},
         {{WAVELARK_LINT_VOLUME_WRAPS, 1, 0, 0,
           "v999 wraps around to volume 231: the most is 255"}}},
    };
    for (const lintcase& c : cases) {
        SCOPED_TRACE(c.name);
        const tunehandle tune = openwith(c.channels, c.texts);
        const std::vector<wavelark_lint> got = lintsof(tune.get());
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& [kind, channel, line, character, message] = c.want[i];
            EXPECT_EQ(got[i].kind, kind);
            EXPECT_EQ(got[i].channel, channel);
            EXPECT_EQ(got[i].line, line);
            EXPECT_EQ(got[i].character, character);
            EXPECT_EQ(got[i].message, message);
        }
    }
}

TEST(Survey, CountsEveryLintButWritesOnlyWhatFits) {
    std::string text;
    // 1000 rests without a length, each of them its own lint.
    for (int i = 0; i < 1000; ++i) text += "r ";
    const tunehandle tune = openwith("1 0\n", {text});
    wavelark_lint first{};
    // The full count comes back while only one lint is written; that r spans characters 0 to 1.
    EXPECT_EQ(wavelark_survey(tune.get(), &first, 1), 1000);
    EXPECT_EQ(first.kind, WAVELARK_LINT_NO_LENGTH);
    EXPECT_EQ(first.end_character, 1);
    EXPECT_EQ(wavelark_survey(nullptr, nullptr, 0), -1);
}

TEST(Survey, TheBundledExamplesHaveNoNotationLints) {
    for (const auto& dir : exampletunes()) {
        SCOPED_TRACE(dir.string());
        const tunehandle tune = openfolder(dir);
        for (const wavelark_lint& l : lintsof(tune.get()))
            EXPECT_GE(l.kind, WAVELARK_LINT_RINGS_ON) << l.message;
    }
}

TEST(Clock, MinutesSecondsAndMillisecondsCutToFit) {
    char text[16];
    // 44100 * 62 + 22050 frames is 62.5 seconds, which is "1:02.500", 8 characters.
    EXPECT_EQ(wavelark_clock(44100 * 62 + 22050, text, sizeof text), 8);
    EXPECT_STREQ(text, "1:02.500");
    // One frame is under a millisecond, so it shows as 0.000.
    EXPECT_EQ(wavelark_clock(1, text, sizeof text), 8);
    EXPECT_STREQ(text, "0:00.000");
    // Ten minutes need 9 characters; a 4-byte buffer holds "10:" and the terminator, while the
    // return value is still the full length.
    EXPECT_EQ(wavelark_clock(44100 * 600, text, 4), 9);
    EXPECT_STREQ(text, "10:");
    EXPECT_EQ(wavelark_clock(-1, text, sizeof text), -1);
}

}  // namespace
