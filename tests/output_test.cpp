// Where a run's WAV goes: a whole file or none, no temporary left behind in
// any ending, one clear message for every file that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/output.h"
#include "driver/signals.h"
#include "support/scratch.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The largest resident set so far of a live process, in KiB; 0 once it has
// ended.
long peakkib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// What a run writes into the FIFO `fifo`, read as it comes; `peak` gets the
// run's largest resident set seen while it was writing.
struct fiforeader {
    std::string received;
    long peak = 0;
    std::thread reader;

    fiforeader(const fs::path& fifo, pid_t writer) {
        reader = std::thread([this, fifo, writer] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            std::vector<char> chunk(1 << 16);
            for (;;) {
                const ssize_t got = ::read(fd, chunk.data(), chunk.size());
                if (got <= 0) break;
                received.append(chunk.data(), static_cast<std::size_t>(got));
                // A writer still running shows its peak so far; one that has ended, 0.
                peak = std::max(peak, peakkib(writer));
            }
            ::close(fd);
        });
    }
    // Waits for the end of the data; releases the reader should the run have
    // ended without opening the FIFO.
    void join(const fs::path& fifo) {
        const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) ::close(release);
        reader.join();
    }
};

// A scratch folder with a tune, a temporary folder for the runs and,
// optionally, an earlier output that a failed run must leave alone.
struct workplace {
    scratchdir dir;
    fs::path tmp;
    static constexpr const char* previous = "an earlier render, not to be touched\n";

    explicit workplace(const std::string& channel) {
        dir.tune("tune", "1 0\n", {channel});
        tmp = dir.path() / "tmp";
        fs::create_directory(tmp);
    }
    void keepprevious(const std::string& name = "out.wav") const { dir.write(name, previous); }
    launch run(std::vector<std::string> args) const {
        launch how;
        how.args = std::move(args);
        how.cwd = dir.path();
        how.tmpdir = tmp;
        return how;
    }
    std::vector<std::string> entries() const { return scratchdir::entries(dir.path()); }
    bool tmpempty() const { return fs::is_empty(tmp); }
};

// Seven seconds of 16-bit square: more data than the writer holds in memory
// at once, so some of it has reached the temporary file.
const std::string sevenseconds = "o4a7";
// Seven seconds of square, then a notation error.
const std::string brokenlate = "o4a7 !";
const std::string brokenmessage = "ERROR: invalid syntax at character 5 of line 0 of channel 0\n";

std::vector<std::uint8_t> reference(const std::string& channel, bool sixteen) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {channel});
    std::vector<std::string> args = {"-o", "reference.wav"};
    if (sixteen) args.push_back("-16");
    const runresult r = runwavelark(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return readbytes(dir.path() / "reference.wav");
}

// A tune of four channels of short notes, `notes` to a channel: with
// 100000, about four and a half minutes of 16-bit frames (50 MB), rendered
// in a fraction of a second, so that a run can be caught at any moment.
void writelongtune(const scratchdir& dir, int notes) {
    const std::string letters = "cdefgab";
    std::vector<std::string> channels;
    for (int c = 0; c < 4; ++c) {
        std::string text = "l50 ";
        for (int i = 0; i < notes; ++i) {
            text += 'o';
            text += static_cast<char>('2' + (i * 7 + c) % 4);
            text += letters[static_cast<std::size_t>((i * 3 + c) % 7)];
            text += static_cast<char>('1' + (i + c) % 4);
            text += ' ';
        }
        channels.push_back(text + "\n");
    }
    dir.tune("tune", "4 0 1 3 4\n", channels);
}
constexpr int severalminutes = 100000;
constexpr int oneminute = 20000;

// The 16-bit render of writelongtune(notes) with gain `gain`, made once.
const std::vector<std::uint8_t>& longreference(int notes, const std::string& gain = "1") {
    static std::map<std::pair<int, std::string>, std::vector<std::uint8_t>> made;
    auto& bytes = made[{notes, gain}];
    if (bytes.empty()) {
        scratchdir dir;
        writelongtune(dir, notes);
        const runresult r = runwavelark({"-16", "-g", gain, "-o", "reference.wav"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        bytes = readbytes(dir.path() / "reference.wav");
    }
    return bytes;
}

// Polls `ready` every millisecond for up to two minutes (a sanitizer build
// is slow); true once it holds.
bool waitfor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::uint8_t> bytesof(const std::string& text) { return {text.begin(), text.end()}; }

// The size of the temporary file in `dir`, or -1 while there is none.
std::intmax_t temporarysize(const fs::path& dir) {
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator(dir, gone)) {
        if (!istemporary(entry.path())) continue;
        const std::uintmax_t size = fs::file_size(entry.path(), gone);
        return gone ? -1 : static_cast<std::intmax_t>(size);
    }
    return -1;
}

// A tune and an earlier output reached through a symbolic link, out.wav ->
// store/real.wav, the old file also named store/second.wav: a run must
// either leave all of it as it was, or put a whole new file at
// store/real.wav and nothing else anywhere.
struct linkedplace {
    scratchdir dir;
    fs::path tmp;
    fs::path store;
    static constexpr const char* previous = "an earlier render, not to be touched\n";

    explicit linkedplace(const std::function<void(const scratchdir&)>& writetune) {
        writetune(dir);
        tmp = dir.path() / "tmp";
        store = dir.path() / "store";
        fs::create_directory(tmp);
        dir.write("store/real.wav", previous);
        fs::create_hard_link(store / "real.wav", store / "second.wav");
        fs::create_symlink("store/real.wav", dir.path() / "out.wav");
    }
    launch run(std::vector<std::string> args) const {
        launch how;
        how.args = std::move(args);
        how.cwd = dir.path();
        how.tmpdir = tmp;
        return how;
    }
    void expectonlyexpectedentries() const {
        EXPECT_EQ(scratchdir::entries(dir.path()),
                  (std::vector<std::string>{"out.wav", "store", "tmp", "tune"}));
        EXPECT_EQ(scratchdir::entries(store), (std::vector<std::string>{"real.wav", "second.wav"}));
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "out.wav"));
        EXPECT_EQ(fs::read_symlink(dir.path() / "out.wav"), "store/real.wav");
        EXPECT_TRUE(samebytes(readbytes(store / "second.wav"), bytesof(previous)));
    }
    void expectuntouched() const {
        expectonlyexpectedentries();
        EXPECT_TRUE(samebytes(readbytes(store / "real.wav"), bytesof(previous)));
    }
    void expectreplacedby(const std::vector<std::uint8_t>& bytes) const {
        expectonlyexpectedentries();
        EXPECT_TRUE(samebytes(readbytes(store / "real.wav"), bytes));
    }
    // The run has written at least `bytes` into its temporary file, or ended.
    bool reached(const running& run, std::intmax_t bytes) const {
        return temporarysize(store) >= bytes || run.ended();
    }
};

}  // namespace

TEST(Output, NotationErrorMidRenderLeavesNoFileAndTheOldOutputAlone) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an earlier output" : "to a new name");
        workplace w(brokenlate);
        if (existing) w.keepprevious();
        const runresult o = start(w.run({"-16", "-o", "out.wav"}));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, brokenmessage);
        EXPECT_EQ(o.err, "");
        const std::vector<std::string> after =
            existing ? std::vector<std::string>{"out.wav", "tmp", "tune"}
                     : std::vector<std::string>{"tmp", "tune"};
        EXPECT_EQ(w.entries(), after);
        EXPECT_TRUE(w.tmpempty());
        if (existing) {
            EXPECT_EQ(readfile(w.dir.path() / "out.wav"), workplace::previous);
        }
    }
}

// The new file takes the old one's place by name: a second name for the old
// file still shows the old content, and the permissions carry over.
TEST(Output, SuccessReplacesTheOldOutputByNameAndKeepsItsPermissions) {
    workplace w(sevenseconds);
    w.keepprevious();
    fs::create_hard_link(w.dir.path() / "out.wav", w.dir.path() / "second.wav");
    fs::permissions(w.dir.path() / "out.wav", fs::perms(0640));
    const runresult o = start(w.run({"-16", "-o", "out.wav"}));
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readbytes(w.dir.path() / "out.wav"), reference(sevenseconds, true));
    EXPECT_EQ(readfile(w.dir.path() / "second.wav"), workplace::previous);
    EXPECT_EQ(fs::status(w.dir.path() / "out.wav").permissions(), fs::perms(0640));
    EXPECT_EQ(w.entries(), (std::vector<std::string>{"out.wav", "second.wav", "tmp", "tune"}));
    EXPECT_TRUE(w.tmpempty());
}

// Paths that fail even for root, who passes every permission check: a
// regular file where a folder must be, a folder that does not exist, a
// folder in the file's place, and a device that is always full.
TEST(Output, UnwritableOutputGetsOneMessageNamingPathAndReason) {
    struct failing {
        std::string outfile;
        std::string err;
    };
    const std::vector<failing> cases = {
        {"plain/out.wav", "wavelark: cannot create output file 'plain/out.wav': Not a directory\n"},
        {"missing/out.wav",
         "wavelark: cannot create output file 'missing/out.wav': No such file or directory\n"},
        {"folder", "wavelark: cannot write output file 'folder': Is a directory\n"},
        {"/dev/full", "wavelark: cannot write output file '/dev/full': No space left on device\n"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.outfile);
        workplace w("o4a1");
        w.keepprevious("plain");
        fs::create_directory(w.dir.path() / "folder");
        const std::vector<std::string> before = w.entries();
        const runresult o = start(w.run({"-o", c.outfile}));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(w.entries(), before);
        EXPECT_TRUE(fs::is_empty(w.dir.path() / "folder"));
        EXPECT_EQ(readfile(w.dir.path() / "plain"), workplace::previous);
        EXPECT_TRUE(w.tmpempty());
    }
}

// A file size limit makes writing the temporary file fail part way. Whether
// the caller ignores the limit's signal or not, the run reports a failed
// write, leaves no temporary file and does not touch the old output.
TEST(Output, FailedTemporaryWriteLeavesNoFileAndTheOldOutputAlone) {
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "signal ignored by the caller" : "signal at its default");
        workplace w(sevenseconds);
        w.keepprevious();
        launch how = w.run({"-16", "-o", "out.wav"});
        how.filesizelimit = 1 << 16;
        if (ignored) how.ignoredsignals = {SIGXFSZ};
        const runresult o = start(how);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "wavelark: cannot write output file 'out.wav': File too large\n");
        EXPECT_EQ(w.entries(), (std::vector<std::string>{"out.wav", "tmp", "tune"}));
        EXPECT_EQ(readfile(w.dir.path() / "out.wav"), workplace::previous);
        EXPECT_TRUE(w.tmpempty());
    }
}

// The file is written in the background while the tune renders; where the
// address space has no room for another thread's stack, it is written in
// the foreground instead, whole and the same.
TEST(Output, WithoutRoomForAWriterThreadStillWritesTheWholeFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs far more address space than the limit";
#endif
    workplace w(sevenseconds);
    launch how = w.run({"-16", "-o", "out.wav"});
    how.memorylimit = 14 << 20;
    const runresult o = start(how);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readbytes(w.dir.path() / "out.wav"), reference(sevenseconds, true));
    EXPECT_EQ(w.entries(), (std::vector<std::string>{"out.wav", "tmp", "tune"}));
}

// A reader of standard output that has gone away loses the error message,
// but the run still ends as a notation error does, and the temporary file
// goes all the same.
TEST(Output, LostStandardOutputReaderLeavesNoTemporaryFile) {
    workplace w(brokenlate);
    launch how = w.run({"-16", "-o", "out.wav"});
    how.deafstdout = true;
    const runresult o = start(how);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(w.entries(), (std::vector<std::string>{"tmp", "tune"}));
    EXPECT_TRUE(w.tmpempty());
}

// An ignored hang-up (as under nohup) must not end the run; a termination
// request does, and takes the temporary file with it.
TEST(OutputDeathTest, SignalsEndTheRunOnlyWhenNotIgnoredAndRemoveTheTemporary) {
    scratchdir dir;
    const std::string out = (dir.path() / "out.wav").string();
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            catchsignals();
            {
                const outputfile file(out);
                std::raise(SIGHUP);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(scratchdir::entries(dir.path()).empty());
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_DFL);
            catchsignals();
            outputfile file(out);
            std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(scratchdir::entries(dir.path()).empty());
}

TEST(Output, FifoReceivesTheWholeFile) {
    workplace w(sevenseconds);
    const fs::path fifo = w.dir.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    running run(w.run({"-16", "-o", "pipe.wav"}));
    fiforeader reader(fifo, run.pid());
    const runresult r = run.wait();
    reader.join(fifo);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::uint8_t> expected = reference(sevenseconds, true);
    EXPECT_EQ(reader.received, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(w.entries(), (std::vector<std::string>{"pipe.wav", "tmp", "tune"}));
    EXPECT_TRUE(w.tmpempty());
}

TEST(Output, StandardOutputReceivesTheWholeFile) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {sevenseconds});
    const runresult r = runwavelark({"-o", "/dev/stdout"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> expected = reference(sevenseconds, false);
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(scratchdir::entries(dir.path()), std::vector<std::string>{"tune"});
}

// The rendered data streams through fixed buffers, into the temporary file
// and from it behind the header: a tune thirty times as long needs no more
// memory, though its data is five megabytes larger. Writing into a FIFO keeps
// the run alive until its last bytes are read, so its memory can be watched
// to the end.
TEST(Output, MemoryDoesNotGrowWithTheLengthOfTheTune) {
    auto peak = [](const std::string& channel) {
        workplace w(channel);
        const fs::path fifo = w.dir.path() / "pipe.wav";
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        running run(w.run({"-16", "-o", "pipe.wav"}));
        fiforeader reader(fifo, run.pid());
        const runresult r = run.wait();
        reader.join(fifo);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_GT(reader.peak, 0);
        return std::pair{reader.peak, reader.received.size()};
    };
    const auto [small, smallbytes] = peak("o4a1");
    const auto [large, largebytes] = peak("o4a30");
    ASSERT_GT(largebytes, smallbytes + 5'000'000u);
    EXPECT_LT(large - small, 2048) << small << " KiB vs " << large << " KiB";
}

// A symbolic link at the output path stays a link: the new file is written
// beside the file it leads to and renamed over that, so a second name of
// the old file keeps the old content. Relative links count from their own
// folder, also when that is reached through a linked folder.
TEST(Output, SymlinkedOutputReplacesItsTargetAndStaysALink) {
    struct linkcase {
        const char* name;
        std::string outfile;
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::string target;                                      // where the WAV must land
    };
    const linkcase cases[] = {
        {"beside the link", "out.wav", {{"out.wav", "store/real.wav"}}, "store/real.wav"},
        {"relative to the link's folder",
         "links/out.wav",
         {{"links/out.wav", "../store/real.wav"}},
         "store/real.wav"},
        {"absolute", "out.wav", {{"out.wav", "{root}/store/real.wav"}}, "store/real.wav"},
        {"a chain of links",
         "out.wav",
         {{"out.wav", "links/mid.wav"}, {"links/mid.wav", "../store/real.wav"}},
         "store/real.wav"},
        {"through a linked folder",
         "out.wav",
         {{"out.wav", "via/real.wav"}, {"via", "store"}},
         "store/real.wav"},
        {"in a linked folder, relative to where the link is",
         "via/out.wav",
         {{"via", "links"}, {"links/out.wav", "../store/real.wav"}},
         "store/real.wav"},
        {"to a file not there yet", "out.wav", {{"out.wav", "store/new.wav"}}, "store/new.wav"},
    };
    for (const linkcase& c : cases) {
        SCOPED_TRACE(c.name);
        workplace w(sevenseconds);
        const fs::path root = w.dir.path();
        fs::create_directory(root / "links");
        w.keepprevious("store/real.wav");
        fs::create_hard_link(root / "store/real.wav", root / "store/second.wav");
        std::map<std::string, fs::path> written;
        for (const auto& [name, target] : c.links) {
            std::string text = target;
            if (text.starts_with("{root}")) text = root.string() + text.substr(6);
            fs::create_symlink(text, root / name);
            written[name] = text;
        }
        const runresult o = start(w.run({"-16", "-o", c.outfile}));
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(samebytes(readbytes(root / c.target), reference(sevenseconds, true)));
        EXPECT_TRUE(samebytes(readbytes(root / "store/second.wav"), bytesof(workplace::previous)));
        if (c.target != "store/real.wav") {
            EXPECT_TRUE(
                samebytes(readbytes(root / "store/real.wav"), bytesof(workplace::previous)));
        }
        for (const auto& [name, target] : c.links) {
            ASSERT_TRUE(fs::is_symlink(root / name)) << name;
            EXPECT_EQ(fs::read_symlink(root / name), written.at(name));
        }
        for (const char* folder : {".", "store", "links", "tmp"})
            EXPECT_EQ(temporaries(root / folder), std::vector<std::string>{}) << folder;
        EXPECT_TRUE(w.tmpempty());
    }
}

// Every way a run through a link can fail leaves the link, its target and
// every other name of the target as they were, and no temporary anywhere.
TEST(Output, FailedRunThroughASymlinkLeavesTheLinkAndItsTargetAlone) {
    struct failcase {
        const char* name;
        std::string channel;
        std::uint64_t filesizelimit;
        std::vector<int> ignored;
        std::string out;
        std::string err;
    };
    const std::string toolarge = "wavelark: cannot write output file 'out.wav': File too large\n";
    const failcase cases[] = {
        {"file size limit", sevenseconds, 1 << 16, {}, "", toolarge},
        {"file size limit, its signal ignored", sevenseconds, 1 << 16, {SIGXFSZ}, "", toolarge},
        {"notation error mid-render", brokenlate, ~std::uint64_t{0}, {}, brokenmessage, ""},
    };
    for (const failcase& c : cases) {
        SCOPED_TRACE(c.name);
        const linkedplace p([&](const scratchdir& dir) { dir.tune("tune", "1 0\n", {c.channel}); });
        launch how = p.run({"-16", "-o", "out.wav"});
        how.filesizelimit = c.filesizelimit;
        how.ignoredsignals = c.ignored;
        const runresult o = start(how);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        p.expectuntouched();
    }
}

// Two runs writing through one link at the same time each rename a whole
// file into place: the target ends up as one of the two renders, never a
// mixture.
TEST(Output, TwoRunsThroughOneSymlinkLeaveOneWholeFile) {
    const std::vector<std::uint8_t>& loud = longreference(oneminute, "1");
    const std::vector<std::uint8_t>& soft = longreference(oneminute, "0.5");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const linkedplace p([](const scratchdir& dir) { writelongtune(dir, oneminute); });
        running first(p.run({"-16", "-g", "1", "-o", "out.wav"}));
        running second(p.run({"-16", "-g", "0.5", "-o", "out.wav"}));
        const runresult a = first.wait();
        const runresult b = second.wait();
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        const std::vector<std::uint8_t> result = readbytes(p.store / "real.wav");
        EXPECT_TRUE(result == loud || result == soft) << "the target is neither render";
        p.expectonlyexpectedentries();
    }
}

// A rendered file never keeps (and a new one never gains) setuid, setgid or
// sticky bits; its other permissions come from the file it replaces, through
// a link as well.
TEST(Output, ReplacedOutputNeverKeepsPrivilegeBits) {
    for (const bool linked : {false, true}) {
        for (const unsigned mode : {06755u, 04750u, 02700u, 01644u, 07777u}) {
            SCOPED_TRACE(std::string(linked ? "through a link, " : "") + std::to_string(mode));
            workplace w("o4a1");
            const fs::path file = w.dir.path() / (linked ? "real.wav" : "out.wav");
            w.keepprevious(file.filename());
            if (linked) fs::create_symlink("real.wav", w.dir.path() / "out.wav");
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            const runresult o = start(w.run({"-o", "out.wav"}));
            ASSERT_EQ(o.status, 0) << o.err;
            struct stat written {};
            ASSERT_EQ(::stat(file.c_str(), &written), 0);
            EXPECT_EQ(written.st_mode & 07777, mode & 0777);
            EXPECT_TRUE(samebytes(readbytes(file), reference("o4a1", false)));
        }
    }
    workplace w("o4a1");
    const runresult o = start(w.run({"-o", "new.wav"}));
    ASSERT_EQ(o.status, 0) << o.err;
    struct stat written {};
    ASSERT_EQ(::stat((w.dir.path() / "new.wav").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07000, 0u);
}

// A path that leads to one of the run's own descriptors (a standard stream
// closed when it started, which now holds /dev/null; a tune file; the
// temporary file) or to a descriptor that is not open, by any of the names
// the system gives descriptors, is refused before rendering: the tune's
// files and the output folder stay exactly as they were.
TEST(Output, DescriptorThatIsNotTheCallersIsNeverWrittenThrough) {
    struct descase {
        const char* name;
        std::string outfile;
        std::vector<int> closed;
        std::vector<handedfile> handed;
        bool seesstderr;  // standard error is open to see the message
    };
    const descase cases[] = {
        {"standard output closed", "/dev/stdout", {1}, {}, true},
        {"standard output closed, by its number", "/dev/fd/1", {1}, {}, true},
        {"standard input closed", "/dev/stdin", {0}, {}, true},
        {"standard error closed", "/dev/stderr", {2}, {}, false},
        {"all three closed", "/dev/stdout", {0, 1, 2}, {}, false},
        {"never handed over", "/dev/fd/3", {}, {}, true},
        {"never handed over, in /proc/self", "/proc/self/fd/3", {}, {}, true},
        {"never handed over, by process id", "/proc/{pid}/fd/3", {}, {}, true},
        {"never handed over, in the thread's folder", "/proc/thread-self/fd/3", {}, {}, true},
        {"never handed over, in the task's folder", "/proc/{pid}/task/{pid}/fd/3", {}, {}, true},
        {"never handed over, far above", "/dev/fd/200", {}, {}, true},
        {"through a link", "fd.wav", {}, {}, true},
        {"through a link, standard output closed", "stdout.wav", {1}, {}, true},
        {"handed over for reading only", "/dev/fd/4", {}, {{4, "readonly.txt", O_RDONLY}}, true},
    };
    for (const descase& c : cases) {
        SCOPED_TRACE(c.name);
        workplace w(sevenseconds);
        fs::create_symlink("/dev/fd/3", w.dir.path() / "fd.wav");
        fs::create_symlink("/dev/stdout", w.dir.path() / "stdout.wav");
        w.dir.write("readonly.txt", workplace::previous);
        const std::string index = readfile(w.dir.path() / "tune/channels.txt");
        const std::vector<std::string> before = w.entries();
        launch how = w.run({"-16", "-o", c.outfile});
        how.closed = c.closed;
        how.handed = c.handed;
        for (handedfile& h : how.handed) h.file = w.dir.path() / h.file;
        running run(how);
        const runresult o = run.wait();
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        if (c.seesstderr) {
            std::string named = c.outfile;
            for (std::size_t at; (at = named.find("{pid}")) != std::string::npos;)
                named.replace(at, 5, std::to_string(run.pid()));
            EXPECT_EQ(o.err,
                      "wavelark: cannot write output file '" + named + "': Bad file descriptor\n");
        } else {
            EXPECT_EQ(o.err, "");
        }
        EXPECT_TRUE(
            samebytes(readbytes(w.dir.path() / "tune/channel0.wlk"), bytesof(sevenseconds)));
        EXPECT_TRUE(samebytes(readbytes(w.dir.path() / "tune/channels.txt"), bytesof(index)));
        EXPECT_TRUE(
            samebytes(readbytes(w.dir.path() / "readonly.txt"), bytesof(workplace::previous)));
        EXPECT_EQ(w.entries(), before);
        EXPECT_TRUE(fs::is_symlink(w.dir.path() / "fd.wav"));
        EXPECT_TRUE(w.tmpempty());
    }
}

// A descriptor the caller hands over open for writing takes the WAV by any
// of its names, through a link as well.
TEST(Output, DescriptorTheCallerHandsOverIsWrittenThrough) {
    for (const std::string outfile :
         {"/dev/fd/3", "/proc/self/fd/3", "/proc/{pid}/fd/3", "fd.wav", "/dev/fd/7"}) {
        for (const int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT}) {
            SCOPED_TRACE(outfile);
            workplace w(sevenseconds);
            fs::create_symlink("/dev/fd/3", w.dir.path() / "fd.wav");
            launch how = w.run({"-16", "-o", outfile});
            const int fd = outfile == "/dev/fd/7" ? 7 : 3;
            how.handed = {{fd, w.dir.path() / "handed.wav", flags}};
            const runresult o = start(how);
            ASSERT_EQ(o.status, 0) << o.err;
            EXPECT_TRUE(
                samebytes(readbytes(w.dir.path() / "handed.wav"), reference(sevenseconds, true)));
            EXPECT_EQ(w.entries(),
                      (std::vector<std::string>{"fd.wav", "handed.wav", "tmp", "tune"}));
            EXPECT_TRUE(w.tmpempty());
        }
    }
}

// With the standard streams closed, the run's files never take their
// numbers: a run to a file works as usual and leaves the tune alone, and a
// failed one still ends with its status.
TEST(Output, ClosedStandardStreamsLeaveTheRunAndTheTuneAlone) {
    for (const std::vector<int>& closed :
         {std::vector<int>{0, 1, 2}, std::vector<int>{1}, std::vector<int>{2}}) {
        SCOPED_TRACE(closed.size());
        workplace w(sevenseconds);
        launch how = w.run({"-16", "-o", "out.wav"});
        how.closed = closed;
        const runresult o = start(how);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(samebytes(readbytes(w.dir.path() / "out.wav"), reference(sevenseconds, true)));
        EXPECT_TRUE(
            samebytes(readbytes(w.dir.path() / "tune/channel0.wlk"), bytesof(sevenseconds)));

        workplace broken(brokenlate);
        broken.keepprevious();
        how = broken.run({"-16", "-o", "out.wav"});
        how.closed = closed;
        const runresult b = start(how);
        EXPECT_EQ(b.status, 1);
        EXPECT_TRUE(
            samebytes(readbytes(broken.dir.path() / "tune/channel0.wlk"), bytesof(brokenlate)));
        EXPECT_EQ(readfile(broken.dir.path() / "out.wav"), workplace::previous);
        EXPECT_EQ(broken.entries(), (std::vector<std::string>{"out.wav", "tmp", "tune"}));
    }
}

// Blocks of a mebibyte and more go to the file at once, in the run's own
// thread, with no writer thread started for them; the data is the same as
// with small blocks, only the padding after the tune is longer.
TEST(Output, LargeBlocksAreWrittenWholeWithoutAWriterThread) {
    const std::vector<std::uint8_t> exact = [] {
        scratchdir dir;
        writelongtune(dir, oneminute / 10);
        EXPECT_EQ(runwavelark({"-16", "-s", "1", "-o", "exact.wav"}, dir.path()).status, 0);
        return readbytes(dir.path() / "exact.wav");
    }();
    ASSERT_GT(exact.size(), 44u);
    for (const std::string block : {"262144", "1000000"}) {
        SCOPED_TRACE(block);
        workplace w("");
        writelongtune(w.dir, oneminute / 10);
        running run(w.run({"-16", "-s", block, "-o", "out.wav"}));
        int threads = 0;
        while (!run.ended()) {
            std::ifstream status("/proc/" + std::to_string(run.pid()) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("Threads:"))
                    threads = std::max(threads, std::stoi(line.substr(8)));
        }
        const runresult o = run.wait();
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(threads, 1);
        const wavfile wav = readwav(w.dir.path() / "out.wav");
        ASSERT_GE(wav.data.size(), exact.size() - 44);
        EXPECT_EQ(wav.data.size() % (4 * std::stoul(block)), 0u);
        EXPECT_TRUE(std::equal(exact.begin() + 44, exact.end(), wav.data.begin()));
        EXPECT_TRUE(std::all_of(wav.data.begin() + static_cast<long>(exact.size() - 44),
                                wav.data.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

namespace {

// Every signal whose default action ends the process.
std::vector<int> endingsignals() {
    // clang-format off
    return {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
            SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
            SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2,
            SIGRTMAX};
    // clang-format on
}

// How a run ends on `sig`: by that same signal. In an address sanitizer
// build the faults are the sanitizer's: it reports one, then ends the run
// with status 1, or by SIGABRT where it is told to abort.
bool endsasexpected(int sig, const runresult& o) {
#if defined(__SANITIZE_ADDRESS__)
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE)
        return o.status == 1 || o.status == 128 + SIGABRT;
#endif
    return o.status == 128 + sig && o.err.empty();
}

}  // namespace

// Every signal that ends a run mid-render removes the temporary file first
// and then ends the run by that same signal: the link, its target and the
// temporary folder are as before. A broken pipe or a file size limit sent
// by another process is such a signal too.
TEST(OutputSignals, EverySignalThatEndsTheRunRemovesTheTemporaryAndEndsItTheSameWay) {
    for (const int sig : endingsignals()) {
        SCOPED_TRACE(strsignal(sig));
        const linkedplace p([](const scratchdir& dir) { writelongtune(dir, severalminutes); });
        running run(p.run({"-16", "-o", "out.wav"}));
        ASSERT_TRUE(waitfor([&] { return p.reached(run, 1 << 20); }));
        ASSERT_FALSE(run.ended()) << "the run ended before it could be signalled";
        ASSERT_EQ(::kill(run.pid(), sig), 0);
        const runresult o = run.wait();
        EXPECT_TRUE(endsasexpected(sig, o)) << o.status << ": " << o.err;
        EXPECT_EQ(o.out, "");
        p.expectuntouched();
    }
}

// Whenever a signal comes (before the temporary file exists, as it appears,
// at any stage of the render, as the data is complete and the file is
// renamed into place), the run leaves either everything as it was or the
// whole new file, and never a temporary file.
TEST(OutputSignals, ASignalAtAnyMomentLeavesTheOldOutputOrTheWholeNewOne) {
    const std::vector<std::uint8_t>& whole = longreference(oneminute);
    const auto size = static_cast<std::intmax_t>(whole.size());
    std::vector<std::pair<std::string, std::intmax_t>> moments = {{"at once", -2},
                                                                  {"as the temporary appears", 0}};
    for (int tenth = 1; tenth <= 10; ++tenth)
        moments.emplace_back(std::to_string(tenth * 10) + "% written", size * tenth / 10);
    int ended = 0;
    for (const auto& at : moments) {
        const std::string& moment = at.first;
        const std::intmax_t bytes = at.second;
        for (const int sig : {SIGTERM, SIGALRM}) {
            SCOPED_TRACE(moment + ", " + strsignal(sig));
            const linkedplace p([](const scratchdir& dir) { writelongtune(dir, oneminute); });
            running run(p.run({"-16", "-o", "out.wav"}));
            if (bytes > -2) {
                ASSERT_TRUE(waitfor([&] { return p.reached(run, bytes); }));
            }
            ::kill(run.pid(), sig);
            const runresult o = run.wait();
            p.expectonlyexpectedentries();
            const std::vector<std::uint8_t> now = readbytes(p.store / "real.wav");
            if (o.status == 0) {
                EXPECT_TRUE(samebytes(now, whole));
                continue;
            }
            // A signal held back while the finished file was renamed into
            // place ends the run with that file in place.
            EXPECT_EQ(o.status, 128 + sig);
            EXPECT_TRUE(now == bytesof(linkedplace::previous) || now == whole)
                << "the target is neither the old file nor the whole render";
            ++ended;
        }
    }
    // Most runs are caught before their end; the odd one may finish first.
    EXPECT_GE(ended, static_cast<int>(moments.size()));
}

// A signal the caller ignores (as nohup does) stays ignored: the run goes on
// to the end and writes the whole file.
TEST(OutputSignals, ASignalTheCallerIgnoresStaysIgnored) {
    for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        const linkedplace p([](const scratchdir& dir) { writelongtune(dir, oneminute); });
        launch how = p.run({"-16", "-o", "out.wav"});
        how.ignoredsignals = {sig};
        running run(how);
        ASSERT_TRUE(waitfor([&] { return p.reached(run, 1 << 20); }));
        ::kill(run.pid(), sig);
        const runresult o = run.wait();
        EXPECT_EQ(o.status, 0) << o.err;
        p.expectreplacedby(longreference(oneminute));
    }
}

// A reader of a FIFO output that goes away is a failed write, whether the
// caller ignores SIGPIPE or not: one message, status 1, and nothing left in
// the temporary folder.
TEST(OutputSignals, AFifoReaderThatGoesAwayIsAWriteError) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored by the caller" : "SIGPIPE at its default");
        workplace w(sevenseconds);
        const fs::path fifo = w.dir.path() / "pipe.wav";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        launch how = w.run({"-16", "-o", "pipe.wav"});
        if (ignored) how.ignoredsignals = {SIGPIPE};
        running run(how);
        const int reader = ::open(fifo.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        char first[4];
        EXPECT_EQ(::read(reader, first, sizeof first), 4);
        ::close(reader);
        const runresult o = run.wait();
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "wavelark: cannot write output file 'pipe.wav': Broken pipe\n");
        EXPECT_EQ(w.entries(), (std::vector<std::string>{"pipe.wav", "tmp", "tune"}));
        EXPECT_TRUE(w.tmpempty());
    }
}

// A signal while the data is copied into a FIFO ends the run by that
// signal; the reader has what came so far, and the unnamed temporary file
// goes with the process.
TEST(OutputSignals, ASignalDuringTheCopyIntoAFifoLeavesNothingBehind) {
    workplace w(sevenseconds);
    const fs::path fifo = w.dir.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    running run(w.run({"-16", "-o", "pipe.wav"}));
    const int reader = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::vector<char> chunk(1 << 16);
    EXPECT_GT(::read(reader, chunk.data(), chunk.size()), 0);
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    const runresult o = run.wait();
    ::close(reader);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_EQ(w.entries(), (std::vector<std::string>{"pipe.wav", "tmp", "tune"}));
    EXPECT_TRUE(w.tmpempty());
}

// SIGKILL cannot be caught: a run killed by it leaves its temporary file,
// and only that, as a ".wavelark-" file beside the target, where the manual
// says to look. The old output is whole.
TEST(OutputSignals, KillLeavesOnlyANamedTemporaryBesideTheTarget) {
    const linkedplace p([](const scratchdir& dir) { writelongtune(dir, severalminutes); });
    running run(p.run({"-16", "-o", "out.wav"}));
    ASSERT_TRUE(waitfor([&] { return p.reached(run, 1 << 20); }));
    ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
    EXPECT_EQ(run.wait().status, 128 + SIGKILL);
    const std::vector<std::string> left = temporaries(p.store);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::regex_match(left[0], std::regex("\\.wavelark-[A-Za-z0-9]{6}"))) << left[0];
    fs::remove(p.store / left[0]);
    p.expectuntouched();
}

// Starts the program in `cwd` with `args`, its standard output the second
// end of `ends` (a pipe or a socket pair), which the caller no longer holds
// once it returns; the first end is the caller's to read. The process id.
pid_t startwithstdout(int (&ends)[2], const fs::path& cwd, std::vector<std::string> args) {
    const std::string program = WAVELARK_BINARY;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    EXPECT_GT(child, 0);
    return child;
}

// A path that names the caller's standard output, by any spelling, is
// written where that descriptor stands, as "-o -" writes: a file the caller
// appends to keeps what it held, and what the caller writes before and
// after the run stays around the WAV. A socket, which no path can open,
// takes the WAV as well.
TEST(Output, StandardOutputByItsPathIsWrittenWhereItStands) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {sevenseconds});
    fs::create_symlink("/dev/stdout", dir.path() / "link.wav");
    const std::vector<std::uint8_t> wav = reference(sevenseconds, false);
    const std::string expected(wav.begin(), wav.end());
    const std::string program = WAVELARK_BINARY;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "link.wav"}) {
        SCOPED_TRACE(name);
        const std::string run = "'" + program + "' -o " + name;
        struct shellcase {
            std::string command;
            std::string before;  // the file's text before the command
            std::string after;   // and what it must hold around the WAV
            std::string trailer;
        };
        const shellcase cases[] = {
            {run + " >> out.bin", "precious\n", "precious\n", ""},
            {"{ echo header; " + run + "; echo trailer; } > out.bin", "", "header\n", "trailer\n"},
            {"{ " + run + " && " + run + "; } > out.bin", "", "", expected},
        };
        for (const shellcase& c : cases) {
            SCOPED_TRACE(c.command);
            fs::remove(dir.path() / "out.bin");
            if (!c.before.empty()) dir.write("out.bin", c.before);
            const std::string command = "cd '" + dir.path().string() + "' && " + c.command;
            EXPECT_EQ(std::system(command.c_str()), 0);
            EXPECT_TRUE(
                samebytes(readfile(dir.path() / "out.bin"), c.after + expected + c.trailer));
        }
    }

    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const pid_t child = startwithstdout(pair, dir.path(), {"-o", "/dev/stdout"});
    std::string received;
    std::vector<char> chunk(1 << 16);
    for (ssize_t got; (got = ::read(pair[0], chunk.data(), chunk.size())) > 0;)
        received.append(chunk.data(), static_cast<std::size_t>(got));
    ::close(pair[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(samebytes(received, expected));
}

// A standard output the caller made non-blocking is waited on when full,
// however slow its reader: "-o -", which streams as it renders, and a path
// naming it, which writes the whole file at the end.
TEST(Output, NonBlockingStandardOutputIsWaitedOnWhenFull) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {sevenseconds});
    const std::vector<std::uint8_t> wav = reference(sevenseconds, true);
    for (const char* out : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(out);
        int pipe[2] = {-1, -1};
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::fcntl(pipe[1], F_SETFL, O_NONBLOCK), 0);
        const pid_t child = startwithstdout(pipe, dir.path(), {"-16", "-o", out});
        // A reader far slower than the run: 16 KiB and a pause, a tenth of
        // the file at a time at first.
        std::string received;
        std::vector<char> chunk(1 << 14);
        for (ssize_t got; (got = ::read(pipe[0], chunk.data(), chunk.size())) > 0;) {
            received.append(chunk.data(), static_cast<std::size_t>(got));
            if (received.size() < wav.size() / 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(pipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(samebytes(received, std::string(wav.begin(), wav.end())));
    }
}

// A tune too long for a WAV is refused before its first frame, from its
// length in the notation, by every kind of output: no gigabytes of
// temporary data first, the earlier file as it was. --info says so and
// measures nothing it would take hours to render.
TEST(Output, ATuneTooLongForAWavIsRefusedBeforeItsFirstFrame) {
    // Two notes of 2e9 frames: 8 GB of 8-bit data.
    workplace w("l2000000000 c1 c1\n");
    const std::string reason =
        "': the tune is longer than a WAV file can hold (4294967259 bytes of sample data)\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-o", "out.wav"},
                                                 {"-16", "-o", "out.wav"},
                                                 {"--stems", "-o", "out.wav"},
                                                 {"-o", "-"},
                                                 {"-o", "/dev/stdout"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        w.keepprevious();
        const auto before = std::chrono::steady_clock::now();
        const runresult r = start(w.run(args));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        // Refused without rendering: under a second of processor time (a
        // loaded machine or the sanitizers stretch the wall time, not the
        // work), and no wait either.
        EXPECT_LT(r.cpuseconds, 1.0);
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "wavelark: cannot write output file '" + args.back() + reason);
        EXPECT_EQ(readfile(w.dir.path() / "out.wav"), workplace::previous);
        EXPECT_EQ(w.entries(), (std::vector<std::string>{"out.wav", "tmp", "tune"}));
        EXPECT_TRUE(w.tmpempty());
    }
    const auto before = std::chrono::steady_clock::now();
    const runresult info = start(w.run({"--info"}));
    EXPECT_LT(info.cpuseconds, 1.0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(),
              10.0);
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("in the WAV  none: the tune is longer than a WAV file can hold "
                            "(4294967259 bytes of sample data)\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("peak        not measured: no WAV file can hold the tune\n"),
              std::string::npos)
        << info.out;
}
