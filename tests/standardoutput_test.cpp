// "-o -": the WAV on standard output as it renders, header first, the same
// bytes as a file; nothing at all on it when the tune has an error; a
// reader that goes away, a terminal and a closed standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs `args` twice, once with "-o -" and once into a file, and compares
// what reached standard output with the file.
void expectsameasfile(const scratchdir& dir, std::vector<std::string> args) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::vector<std::string> tofile = args;
    tofile.insert(tofile.end(), {"-o", "file.wav"});
    const runresult file = runwavelark(tofile, dir.path());
    ASSERT_EQ(file.status, 0) << file.out << file.err;
    args.insert(args.end(), {"-o", "-"});
    const runresult streamed = runwavelark(args, dir.path());
    EXPECT_EQ(streamed.status, 0);
    EXPECT_EQ(streamed.err, file.out + file.err);
    EXPECT_TRUE(samebytes(streamed.out, readfile(dir.path() / "file.wav")));
    fs::remove(dir.path() / "file.wav");
}

// A tune of `seconds` seconds on each of two channels, one long note each:
// little notation however long it is.
void writelongnotes(const scratchdir& dir, int seconds) {
    const std::string length = std::to_string(seconds);
    dir.tune("tune", "2 0 3\n", {"l44100 o4 a" + length + " r1\n", "l44100 o3 e" + length + "\n"});
}

}  // namespace

// Every bundled example, in both widths and with blocks that divide the tune
// and blocks that do not, one frame and larger than the whole tune.
TEST(StandardOutput, CarriesTheBytesOfTheFileForEveryExample) {
    scratchdir dir;
    for (const fs::path& example : exampletunes())
        for (const char* block : {"1", "7", "11025", "4000000"})
            for (const bool sixteen : {false, true}) {
                std::vector<std::string> args = {"-d", example.string(), "-s", block};
                if (sixteen) args.push_back("-16");
                expectsameasfile(dir, args);
            }
}

// The length the header gives, rounded up to whole blocks, holds where the
// tune ends exactly on a block, for a tune of no frames at all, for channels
// with nothing in them, for a gain, for warnings, and with channels muted.
TEST(StandardOutput, CarriesTheBytesOfTheFileAtTheEdgesOfItsLength) {
    struct edgecase {
        const char* what;
        std::string index;
        std::vector<std::string> channels;
        std::vector<std::string> args;
    };
    // 1000 frames of a note and the closing frame: 1001 = 7 x 11 x 13.
    const std::vector<edgecase> cases = {
        {"a block of the whole tune", "1 0\n", {"o4 l1000 a1\n"}, {"-s", "1001"}},
        {"blocks that divide it", "1 0\n", {"o4 l1000 a1\n"}, {"-s", "7", "-16"}},
        {"one frame more than a block", "1 0\n", {"o4 l1000 a1\n"}, {"-s", "1000"}},
        {"one frame less than a block", "1 0\n", {"o4 l1000 a1\n"}, {"-s", "1002", "-16"}},
        {"no line end", "1 0\n", {"o4 l1000 a1"}, {"-s", "1000"}},
        {"no channels", "0\n", {}, {"-16"}},
        {"empty channels", "2 0 1\n", {"", "; nothing\n"}, {"-s", "3"}},
        {"a gain", "2 0 1\n", {"o4 l5000 a1 c2\n", "v200 o2 l3000 e3\n"}, {"-g", "-2.5"}},
        {"warnings", "5 1 1 1 1 9\n", {"o3 c1\n", "o3 e1\n", "o3 g1\n", "o4 c1\n"}, {"-16"}},
        {"channels muted",
         "3 3 2 0\n",
         {"*2 v120 l2000 o4 c2 e2\n", "v90 l1000 o3 c5\n", "v200 l3000 o5 c2\n"},
         {"--mute", "1", "--solo", "0,1", "-16"}},
    };
    for (const edgecase& c : cases) {
        SCOPED_TRACE(c.what);
        scratchdir dir;
        dir.tune("tune", c.index, c.channels);
        expectsameasfile(dir, c.args);
    }
}

// Every error of the notation is found before the first byte: standard
// output receives nothing at all, and the message goes to standard error,
// in the form asked for. So does an error of the folder.
TEST(StandardOutput, AnErrorInTheTuneWritesNothingToStandardOutput) {
    struct errorcase {
        const char* what;
        std::string index;
        std::vector<std::string> channels;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<errorcase> cases = {
        {"late in the only channel",
         "1 0\n",
         {"o4 l44100 a7 !\n"},
         {},
         "ERROR: invalid syntax at character 13 of line 0 of channel 0\n"},
        {"at the end of the second channel, in 16 bits",
         "2 0 1\n",
         {"o4 l44100 a7\n", "o3 l44100 c6 e1 q\n"},
         {"-16"},
         "ERROR: invalid syntax at character 16 of line 0 of channel 1\n"},
        {"for an editor",
         "1 0\n",
         {"o4 l44100 a7 !\n"},
         {"--diagnostics=gnu"},
         "tune/channel0.wlk:1:14: error: invalid syntax: '!'\n"},
        {"a missing channel file",
         "2 0 0\n",
         {"o4 a1\n"},
         {},
         "ERROR- Failed to find file tune/channel1.wlk\n"},
    };
    for (const errorcase& c : cases) {
        SCOPED_TRACE(c.what);
        scratchdir dir;
        dir.tune("tune", c.index, c.channels);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "-"});
        const runresult r = runwavelark(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.size(), 0u);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{"tune"});
    }
}

// A tune longer than a WAV can describe is refused before the header: a
// header with a wrapped length would be a lie.
TEST(StandardOutput, ATuneTooLongForAWavIsRefusedBeforeAnyByte) {
    scratchdir dir;
    // 30000 seconds: 5.3 GB of 16-bit data; found by reading the notation.
    dir.tune("tune", "1 0\n", {"l44100 o4 a30000\n"});
    const runresult r = runwavelark({"-16", "-o", "-"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.size(), 0u);
    EXPECT_EQ(r.err,
              "wavelark: cannot write output file '-': the tune is longer than a WAV file can "
              "hold (4294967259 bytes of sample data)\n");
}

// A player that quits, or was never there: the first write that finds no
// reader fails, and the run ends with one message and status 1, whether the
// caller lets a broken pipe end processes or ignores it, at once: far less
// processor time than rendering the whole tune takes.
TEST(StandardOutput, AReaderThatQuitsEndsTheRunAtOnceWithOneMessage) {
    scratchdir dir;
    // Twenty minutes of ring modulation: long enough that rendering it
    // whole costs far more than starting the program.
    dir.tune("tune", "2 3 0\n",
             {"*1 l44100 v150 o4 c300 e300 g300 c300 r1\n", "l22050 v90 o5 c600 e600 g600 c600\n"});
    launch whole;
    whole.args = {"-16", "-o", "-"};
    whole.cwd = dir.path();
    whole.stdoutfile = "/dev/null";
    const runresult full = start(whole);
    ASSERT_EQ(full.status, 0) << full.err;

    const std::string broken = "wavelark: cannot write output file '-': Broken pipe\n";
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "broken pipes ignored" : "broken pipes end processes");
        const fs::path fifo = dir.path() / "player";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opened for reading and writing, so that neither this open nor the
        // run's waits for the other, and no read meets an end before the
        // run has written.
        const int player = ::open(fifo.c_str(), O_RDWR);
        ASSERT_GE(player, 0);
        launch how = whole;
        how.stdoutfile = fifo;
        if (ignored) how.ignoredsignals = {SIGPIPE};
        running run(how);
        // The header and a little sound, then the player quits.
        std::string heard;
        std::vector<char> chunk(4096);
        pollfd ready{player, POLLIN, 0};
        while (heard.size() < 100000 && ::poll(&ready, 1, 60000) == 1) {
            const ssize_t got = ::read(player, chunk.data(), chunk.size());
            if (got <= 0) break;
            heard.append(chunk.data(), static_cast<std::size_t>(got));
        }
        ::close(player);
        const runresult r = run.wait();
        fs::remove(fifo);
        EXPECT_EQ(heard.rfind("RIFF", 0), 0u);
        EXPECT_GE(heard.size(), 100000u);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, broken);
        EXPECT_LT(r.cpuseconds, full.cpuseconds / 4) << "the whole tune took " << full.cpuseconds;
    }

    launch gone = whole;
    gone.stdoutfile.clear();
    gone.deafstdout = true;
    const runresult r = start(gone);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, broken);
}

// Audio does not belong on a screen: onto a terminal, "-o -" is refused as
// a command-line error, before the tune is read, and the terminal receives
// nothing.
TEST(StandardOutput, ATerminalIsRefused) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"o4 a1\n"});
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // The terminal's other side stays open, so that what reached it could
    // still be read.
    const int screen = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    launch how;
    how.args = {"-d", "nowhere", "-o", "-"};
    how.cwd = dir.path();
    how.stdoutfile = ::ptsname(terminal);
    const runresult r = start(how);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "-o - sends the WAV to standard output, which is a terminal: audio does not belong "
              "on a screen (pipe it into a player, e.g. wavelark -o - | aplay, or write a file "
              "with -o NAME.wav)\n");
    ASSERT_EQ(::fcntl(terminal, F_SETFL, O_NONBLOCK), 0);
    char shown[64];
    EXPECT_EQ(::read(terminal, shown, sizeof shown), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(screen);
    ::close(terminal);
    EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{"tune"});
}

// A standard output closed when the run starts is an error, not a render
// into nothing; nothing else is written either.
TEST(StandardOutput, ClosedAtTheStartIsAnError) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"o4 a1\n"});
    launch how;
    how.args = {"-o", "-"};
    how.cwd = dir.path();
    how.closed = {1};
    const runresult r = start(how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavelark: cannot write output file '-': Bad file descriptor\n");
    EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{"tune"});
}

// The data goes out a stretch at a time: ten minutes of 16-bit sound, 106
// MB, take no more memory than a second does.
TEST(StandardOutput, MemoryStaysFlatOnATenMinuteTune) {
    auto peak = [](int seconds) {
        scratchdir dir;
        writelongnotes(dir, seconds);
        launch how;
        how.args = {"-16", "-o", "-"};
        how.cwd = dir.path();
        how.stdoutfile = "/dev/null";
        const runresult r = start(how);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(r.peakkib, 0);
        return r.peakkib;
    };
    const long second = peak(1);
    const long tenminutes = peak(600);
    EXPECT_LT(tenminutes - second, 2048) << second << " KiB vs " << tenminutes << " KiB";
}
