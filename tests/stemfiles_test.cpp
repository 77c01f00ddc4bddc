// --stems through the program: a WAV per channel beside the output, each its
// channel alone, named after the output, written with the output's care.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The data of the tune through the library with every channel but `alone`
// muted.
std::vector<std::uint8_t> channelalone(const fs::path& tune, int alone, bool sixteen,
                                       std::size_t blockframes) {
    const tunehandle t = openfolder(tune);
    for (int c = 0; c < wavelark_channels(t.get()); ++c)
        EXPECT_EQ(wavelark_mute(t.get(), c, c == alone ? 0 : 1), 0);
    return renderall(t.get(), sixteen, 1.0f, blockframes).data;
}

}  // namespace

// Each stem is the mix with every other channel muted, whatever --solo and
// --mute say (they choose what the output holds); the stems of the channels
// heard add up, value for value and wrap for wrap, to the output. Every
// file has the output's header.
TEST(StemFiles, EachIsItsChannelAloneAndTheHeardOnesAddUpToTheOutput) {
    scratchdir dir;
    const fs::path tune = ringandnoise(dir);
    struct stemcase {
        std::vector<std::string> args;
        std::vector<int> heard;
    };
    const std::vector<stemcase> cases = {{{}, {0, 1, 2, 3}},
                                         {{"--mute", "1", "--solo", "0,1,3"}, {0, 3}}};
    for (const stemcase& c : cases)
        for (const bool sixteen : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + (sixteen ? " 16-bit" : " 8-bit"));
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--stems", "-s", "3000", "-o", "song.wav"});
            if (sixteen) args.push_back("-16");
            const runresult r = runwavelark(args, dir.path());
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out + r.err, "");
            const wavfile mix = readwav(dir.path() / "song.wav");
            std::vector<wavfile> stems;
            for (int ch = 0; ch < 4; ++ch) {
                stems.push_back(readwav(dir.path() / ("song-ch" + std::to_string(ch) + ".wav")));
                EXPECT_EQ(stems.back().header, mix.header) << "channel " << ch;
                EXPECT_TRUE(stems.back().data == channelalone(tune, ch, sixteen, 3000))
                    << "channel " << ch;
            }
            auto values = [&](const wavfile& wav) {
                std::vector<std::int32_t> v;
                if (sixteen)
                    for (const std::int16_t value : wav.samples16()) v.push_back(value);
                else
                    v.assign(wav.data.begin(), wav.data.end());
                return v;
            };
            const std::vector<std::int32_t> heard = values(mix);
            std::vector<std::int32_t> sum(heard.size(), 0);
            for (const int ch : c.heard) {
                const std::vector<std::int32_t> stem = values(stems[static_cast<std::size_t>(ch)]);
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] = sixteen ? static_cast<std::int16_t>(sum[i] + stem[i])
                                     : static_cast<std::uint8_t>(sum[i] + stem[i]);
            }
            EXPECT_TRUE(sum == heard);
        }
    EXPECT_EQ(scratchdir::entries(dir.path()),
              (std::vector<std::string>{"song-ch0.wav", "song-ch1.wav", "song-ch2.wav",
                                        "song-ch3.wav", "song.wav", "tune"}));
}

// A stem is named after the output: its ".wav" gives way to "-chN.wav", and
// a name without ".wav" gets "-chN.wav" appended; it stands beside the
// output, in the folder given.
TEST(StemFiles, AreNamedAfterTheOutputBesideIt) {
    struct namecase {
        std::vector<std::string> args;
        std::vector<std::string> files;  // what the run adds, the tune aside
    };
    const std::vector<namecase> cases = {
        {{}, {"output-ch0.wav", "output-ch1.wav", "output.wav"}},
        {{"-o", "song.wav"}, {"song-ch0.wav", "song-ch1.wav", "song.wav"}},
        {{"-o", "song"}, {"song", "song-ch0.wav", "song-ch1.wav"}},
        {{"-o", "song.WAV"}, {"song.WAV", "song.WAV-ch0.wav", "song.WAV-ch1.wav"}},
        {{"-o", "take.2.wav"}, {"take.2-ch0.wav", "take.2-ch1.wav", "take.2.wav"}},
        {{"-o", ".wav"}, {".wav", ".wav-ch0.wav", ".wav-ch1.wav"}},
    };
    for (const namecase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        scratchdir dir;
        dir.tune("tune", "2 0 1\n", {"o4 l1000 c1\n", "o3 l1000 e1\n"});
        std::vector<std::string> args = c.args;
        args.push_back("--stems");
        const runresult r = runwavelark(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> expected = c.files;
        expected.push_back("tune");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scratchdir::entries(dir.path()), expected);
    }
    scratchdir dir;
    dir.tune("tune", "2 0 1\n", {"o4 l1000 c1\n", "o3 l1000 e1\n"});
    fs::create_directory(dir.path() / "mix");
    ASSERT_EQ(runwavelark({"--stems", "-o", "mix/a.wav"}, dir.path()).status, 0);
    EXPECT_EQ(scratchdir::entries(dir.path() / "mix"),
              (std::vector<std::string>{"a-ch0.wav", "a-ch1.wav", "a.wav"}));
}

// Every stem's path is checked before the first frame, as the output's is:
// one that cannot be written ends the run at once, the files of an earlier
// run as they were and no temporary file left.
TEST(StemFiles, AStemThatCannotBeWrittenStopsTheRunBeforeTheFirstFrame) {
    scratchdir dir;
    dir.tune("tune", "3 0 1 2\n", {"o4 l1000 c1\n", "o3 l1000 e1\n", "l1000 c1\n"});
    for (const std::string name : {"song.wav", "song-ch0.wav"}) dir.write(name, "earlier\n");
    fs::create_directory(dir.path() / "song-ch1.wav");
    const runresult r = runwavelark({"--stems", "-o", "song.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wavelark: cannot write output file 'song-ch1.wav': Is a directory\n");
    EXPECT_EQ(scratchdir::entries(dir.path()),
              (std::vector<std::string>{"song-ch0.wav", "song-ch1.wav", "song.wav", "tune"}));
    for (const std::string name : {"song.wav", "song-ch0.wav"})
        EXPECT_EQ(readfile(dir.path() / name), "earlier\n") << name;
}

// Every file of the run has a temporary of its own while the tune renders,
// and a signal that ends the run removes them all, not only the last one
// made; the earlier output stays as it was.
TEST(StemFiles, ASignalMidRenderRemovesEveryTemporary) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        scratchdir dir;
        const std::string letters = "cdefgab";
        std::vector<std::string> channels;
        for (int c = 0; c < 4; ++c) {
            std::string text = "l50 ";
            for (int i = 0; i < 100000; ++i)
                text += std::string("o") + static_cast<char>('2' + (i + c) % 4) +
                        letters[static_cast<std::size_t>((i * 3 + c) % 7)] + "2 ";
            channels.push_back(text + "\n");
        }
        dir.tune("tune", "4 0 1 3 4\n", channels);
        dir.write("song.wav", "earlier\n");
        launch how;
        how.args = {"--stems", "-16", "-o", "song.wav"};
        how.cwd = dir.path();
        running run(how);
        // Five temporaries, and rendered data on the way into them.
        auto underway = [&] {
            std::uintmax_t bytes = 0;
            const std::vector<std::string> names = temporaries(dir.path());
            std::error_code gone;
            for (const std::string& name : names) bytes += fs::file_size(dir.path() / name, gone);
            return names.size() == 5 && bytes >= (1u << 20);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!underway() && !run.ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(run.ended()) << "the run ended before it could be signalled";
        ASSERT_EQ(::kill(run.pid(), sig), 0);
        const runresult r = run.wait();
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_EQ(scratchdir::entries(dir.path()), (std::vector<std::string>{"song.wav", "tune"}));
        EXPECT_EQ(readfile(dir.path() / "song.wav"), "earlier\n");
    }
}
