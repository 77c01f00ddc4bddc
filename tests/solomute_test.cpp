// --solo and --mute through the program: the mix holds the channels that
// sound, the others still play unheard, and a channel the tune does not have
// is a command-line error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The data of the tune rendered through the library with every channel but
// those of `heard` muted, in blocks of `blockframes`.
std::vector<std::uint8_t> librarymix(const fs::path& tune, const std::vector<int>& heard,
                                     bool sixteen, std::size_t blockframes) {
    const tunehandle t = openfolder(tune);
    for (int c = 0; c < wavelark_channels(t.get()); ++c) {
        const bool sounds = std::find(heard.begin(), heard.end(), c) != heard.end();
        EXPECT_EQ(wavelark_mute(t.get(), c, sounds ? 0 : 1), 0);
    }
    const rendering r = renderall(t.get(), sixteen, 1.0f, blockframes);
    EXPECT_FALSE(r.error);
    return r.data;
}

struct choicecase {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> heard;
};

void PrintTo(const choicecase& c, std::ostream* out) { *out << c.name; }

class ChoosingChannels : public ::testing::TestWithParam<choicecase> {};

}  // namespace

// A channel sounds when it is soloed (or none is) and is not muted.
TEST_P(ChoosingChannels, TheMixIsTheLibrarysWithTheOtherChannelsMuted) {
    const choicecase& c = GetParam();
    scratchdir dir;
    const fs::path tune = ringandnoise(dir);
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-s", "3000", "-o", "out.wav"});
        if (sixteen) args.push_back("-16");
        const runresult r = runwavelark(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const wavfile wav = readwav(dir.path() / "out.wav");
        EXPECT_EQ(wav.datasize, wav.data.size());
        EXPECT_TRUE(wav.data == librarymix(tune, c.heard, sixteen, 3000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ChoosingChannels,
    ::testing::Values(choicecase{"SoloOne", {"--solo", "0"}, {0}},
                      choicecase{"SoloTwoNoises", {"--solo=1,2"}, {1, 2}},
                      choicecase{"MuteTheRingPartner", {"--mute", "1"}, {0, 2, 3}},
                      choicecase{"MuteTwo", {"--mute=0,3"}, {1, 2}},
                      choicecase{"SoloAndMute", {"--solo", "0,1,3", "--mute", "1"}, {0, 3}},
                      choicecase{"SoloedAndMutedIsSilent", {"--solo", "2", "--mute", "2"}, {}},
                      choicecase{"RepeatedNumbers", {"--solo", "3,3,0"}, {0, 3}},
                      choicecase{"LastMuteWins", {"--mute", "0", "--mute", "2"}, {0, 1, 3}},
                      choicecase{"NoneChosen", {}, {0, 1, 2, 3}}),
    [](const ::testing::TestParamInfo<choicecase>& info) { return info.param.name; });

// Muting leaves what the heard channels play alone: at unity gain the mix
// is, value for value and wrap for wrap, the sum of their stems in the full
// mix, where every channel plays.
TEST(ChoosingChannels, TheMixIsTheSumOfTheHeardChannelsStemsInTheFullMix) {
    scratchdir dir;
    const fs::path tune = ringandnoise(dir);
    const tunehandle full = openfolder(tune);
    std::vector<std::vector<std::int16_t>> stems(4);
    std::vector<std::int16_t> mix;
    std::vector<std::int16_t> block(2 * 1000);
    std::vector<std::vector<std::int16_t>> stemblocks(4, std::vector<std::int16_t>(2 * 1000));
    std::vector<std::int16_t*> pointers;
    for (auto& b : stemblocks) pointers.push_back(b.data());
    while (!wavelark_ended(full.get())) {
        ASSERT_GE(
            wavelark_render16_stems(full.get(), block.data(), pointers.data(), 1000, 1.0f, nullptr),
            0);
        for (int c = 0; c < 4; ++c)
            stems[c].insert(stems[c].end(), stemblocks[c].begin(), stemblocks[c].end());
    }
    const runresult r = runwavelark(
        {"--solo", "0,1,2", "--mute", "1", "-16", "-s", "1000", "-o", "out.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::int16_t> heard = readwav(dir.path() / "out.wav").samples16();
    ASSERT_EQ(heard.size(), stems[0].size());
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], static_cast<std::int16_t>(stems[0][i] + stems[2][i])) << "value " << i;
        sounding += heard[i] != 0;
    }
    EXPECT_GT(sounding, heard.size() / 2);
}

// Checked once the tune is open (a folder that cannot be opened says so
// first), before the output is touched: the message names the channel and
// the channels the tune has. It goes where command-line errors go: standard
// output, or standard error when that carries the WAV.
TEST(ChoosingChannels, AChannelTheTuneDoesNotHaveIsACommandLineError) {
    struct badcase {
        const char* what;
        std::string index;
        int files;
        std::vector<std::string> args;
        std::string message;
        std::string warnings;
    };
    const std::string text = "v100 l1000 o4 c1\n";
    const std::vector<badcase> cases = {
        {"one past four channels",
         "4 0 0 0 0\n",
         4,
         {"--solo", "4"},
         "bad value for --solo: the tune has no channel 4 (it has channels 0 to 3)\n",
         ""},
        {"of one channel",
         "1 0\n",
         1,
         {"--mute", "0,1"},
         "bad value for --mute: the tune has no channel 1 (it has channel 0 only)\n",
         ""},
        {"of two channels, after a good solo",
         "2 0 0\n",
         2,
         {"--solo", "0", "--mute", "7"},
         "bad value for --mute: the tune has no channel 7 (it has channels 0 and 1)\n",
         ""},
        {"no channels",
         "0\n",
         0,
         {"--solo", "0"},
         "bad value for --solo: the tune has no channel 0 (it has no channels)\n",
         ""},
        {"five asked for, four played",
         "5 0 0 0 0 0\n",
         5,
         {"--mute", "4"},
         "bad value for --mute: the tune has no channel 4 (it has channels 0 to 3)\n",
         "Too many channels- 5 requested, 4supported.\n"},
    };
    for (const badcase& c : cases) {
        for (const std::string out : {"out.wav", "-"}) {
            SCOPED_TRACE(std::string(c.what) + ", -o " + out);
            scratchdir dir;
            dir.tune("tune", c.index,
                     std::vector<std::string>(static_cast<std::size_t>(c.files), text));
            dir.write("out.wav", "an earlier render\n");
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"-o", out});
            const runresult r = runwavelark(args, dir.path());
            EXPECT_EQ(r.status, 255);
            if (out == "-") {
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, c.warnings + c.message);
            } else {
                EXPECT_EQ(r.out, c.message);
                EXPECT_EQ(r.err, c.warnings);
            }
            EXPECT_EQ(scratchdir::entries(dir.path()),
                      (std::vector<std::string>{"out.wav", "tune"}));
            EXPECT_EQ(readfile(dir.path() / "out.wav"), "an earlier render\n");
        }
    }
    scratchdir dir;
    const runresult r = runwavelark({"-d", "nowhere", "--solo", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR- Failed to find file nowhere/channels.txt\n");
}
