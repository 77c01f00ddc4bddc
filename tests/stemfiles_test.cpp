// --stems through the program: a WAV per channel beside the output, each its
// channel alone, named after the output, written with the output's care.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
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

namespace {

// A folder that the unprivileged user `user` writes in, with the files of an
// earlier run, each holding its own name.
struct stemplace {
    scratchdir dir;
    fs::path folder;
    std::vector<std::string> names{"m-ch0.wav", "m-ch1.wav", "m-ch2.wav", "m-ch3.wav", "m.wav"};

    // A sticky folder (as /tmp is) when `sticky`.
    stemplace(int user, bool sticky, int notes) {
        fs::permissions(dir.path(), fs::perms(0755));
        std::string text = "l50 ";
        for (int i = 0; i < notes; ++i) text += "c2 e2 g2 ";
        dir.tune("tune", "4 0 1 3 4\n", {text, text, text, text});
        folder = dir.path() / "out";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(sticky ? 01777 : 0777));
        for (const std::string& name : names) {
            dir.write("out/" + name, name);
            EXPECT_EQ(::chown((folder / name).c_str(), static_cast<uid_t>(user),
                              static_cast<gid_t>(user)),
                      0);
        }
    }
    launch run(int user) const {
        launch how;
        how.args = {"--stems", "-d", "../tune", "-o", "m.wav"};
        how.cwd = folder;
        how.asuser = user;
        return how;
    }
    void expectallold() const {
        EXPECT_TRUE(temporaries(folder).empty());
        EXPECT_EQ(scratchdir::entries(folder), names);
        for (const std::string& name : names) EXPECT_EQ(readfile(folder / name), name) << name;
    }
};

// Every entry below `dir` and what it holds: a link's target, a file's text.
std::map<std::string, std::string> everyentry(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        found[entry.path().string()] = entry.is_symlink()
                                           ? "link to " + fs::read_symlink(entry).string()
                                       : entry.is_regular_file() ? readfile(entry.path())
                                                                 : "folder";
    return found;
}

}  // namespace

// In a sticky folder only a file's owner may replace it. A stem that
// belongs to another user is found before the first frame; one that only
// turns out so when it is renamed into place (its owner changed while the
// tune rendered) takes back every file already renamed: the set stays the
// earlier run's, all of it, as the output does on any failure.
TEST(StemFiles, AStemThatCannotReplaceItsFileLeavesEveryFileOld) {
    const int user = unprivileged();
    if (user < 0) GTEST_SKIP() << "needs the superuser, to run as another user and own a file";

    stemplace ahead(user, true, 10);
    ASSERT_EQ(::chown((ahead.folder / "m-ch2.wav").c_str(), 0, 0), 0);
    const runresult early = start(ahead.run(user));
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(early.err,
              "wavelark: cannot replace output file 'm-ch2.wav': Operation not permitted\n");
    ahead.expectallold();

    stemplace late(user, true, 100000);
    running run(late.run(user));
    // Every temporary made and data on its way: the files were all checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (temporaries(late.folder).size() < 5 && !run.ended() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(run.ended()) << "the run ended before the owner could change";
    ASSERT_EQ(::chown((late.folder / "m-ch2.wav").c_str(), 0, 0), 0);
    const runresult r = run.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavelark: cannot replace output file 'm-ch2.wav': Operation not permitted\n");
    late.expectallold();

    // The same run, the owners untouched, replaces them all.
    stemplace fine(user, true, 10);
    EXPECT_EQ(start(fine.run(user)).status, 0);
    EXPECT_EQ(scratchdir::entries(fine.folder), fine.names);
    for (const std::string& name : fine.names) EXPECT_NE(readfile(fine.folder / name), name);
}

// A stem that leads to the same file as the output, another stem or a file
// of the tune (by a symbolic link, a hard link, or its own name) would be
// lost, or would destroy the tune: refused before the first frame (the tune
// has an error late in it, which no run that started would miss), with
// every file as it was.
TEST(StemFiles, StemsThatAliasAnotherFileAreRefusedBeforeTheFirstFrame) {
    struct aliascase {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> args;
        std::string message;
    };
    const auto symlink = [](const char* target, const char* link) {
        return [=](const fs::path& d) { fs::create_symlink(target, d / link); };
    };
    const std::string same = "wavelark: cannot write output file ";
    const std::vector<aliascase> cases = {
        {"a stem linked to the output",
         symlink("mix.wav", "mix-ch0.wav"),
         {"-o", "mix.wav"},
         same + "'mix-ch0.wav': it is the same file as 'mix.wav', which this run also writes"},
        {"a stem linked to the output not there yet",
         [](const fs::path& d) {
             fs::remove(d / "mix.wav");
             fs::create_symlink("mix.wav", d / "mix-ch1.wav");
         },
         {"-o", "mix.wav"},
         same + "'mix-ch1.wav': it is the same file as 'mix.wav', which this run also writes"},
        {"two stems linked to one file",
         [](const fs::path& d) {
             fs::create_symlink("other.wav", d / "mix-ch0.wav");
             fs::create_symlink("./other.wav", d / "mix-ch1.wav");
         },
         {"-o", "mix.wav"},
         same + "'mix-ch1.wav': it is the same file as 'mix-ch0.wav', which this run also writes"},
        {"a stem hard-linked to the output",
         [](const fs::path& d) { fs::create_hard_link(d / "mix.wav", d / "mix-ch0.wav"); },
         {"-o", "mix.wav"},
         same + "'mix-ch0.wav': it is the same file as 'mix.wav', which this run also writes"},
        {"a stem linked to a file of the tune",
         symlink("tune/channel1.wlk", "mix-ch1.wav"),
         {"-o", "mix.wav"},
         same + "'mix-ch1.wav': it is the tune's file 'tune/channel1.wlk', which this run reads"},
        {"the output a file of the tune",
         [](const fs::path&) {},
         {"-o", "tune/channels.txt"},
         same + "'tune/channels.txt': it is the tune's file 'tune/channels.txt', which this run "
                "reads"},
    };
    for (const aliascase& c : cases) {
        SCOPED_TRACE(c.name);
        scratchdir dir;
        dir.tune("tune", "2 0 1\n", {"o4a7 !", "o4a7"});
        dir.write("mix.wav", "the earlier mix\n");
        dir.write("other.wav", "another file\n");
        c.make(dir.path());
        const std::map<std::string, std::string> before = everyentry(dir.path());
        std::vector<std::string> args = c.args;
        args.push_back("--stems");
        const runresult r = runwavelark(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + "\n");
        EXPECT_EQ(everyentry(dir.path()), before);
    }
}
