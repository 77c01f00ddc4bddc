// The library through its public C API: errors as values, tunes from folders
// and from memory, snapshots, independence of tunes, looping, and reading a
// tune without rendering it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "reference/gentune.h"
#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// Runs `work` with both standard streams captured; returns what it printed.
template <class work>
std::string printedby(work body) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
}

struct expectederror {
    int status;
    int stream;
    std::string message;
    int channel = -1;
    int line = -1;
    int character = -1;
};

void expecterror(const wavelark_error& got, const expectederror& want) {
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.stream, want.stream);
    EXPECT_EQ(std::string(got.message), want.message);
    EXPECT_EQ(got.channel, want.channel);
    EXPECT_EQ(got.line, want.line);
    EXPECT_EQ(got.character, want.character);
}

}  // namespace

// Every kind of error comes back as a value, with the line the program
// prints and its stream; nothing is printed and the process goes on.
TEST(Api, ReportsEveryKindOfErrorAsAValueWithoutPrinting) {
    scratchdir dir;
    const fs::path root = dir.path();
    dir.tune("bad", "1 0\n", {"c1 x"});
    dir.tune("gap", "2 0 0\n", {"c1"});
    const std::string toolong(300, 'd');

    const std::string printed = printedby([&] {
        wavelark_error e{};
        EXPECT_EQ(wavelark_open((root / "nowhere").c_str(), 0, &e), nullptr);
        expecterror(e, {WAVELARK_ERROR_TUNE, 2,
                        "ERROR- Failed to find file " + (root / "nowhere/channels.txt").string()});

        EXPECT_EQ(wavelark_open((root / "gap").c_str(), 0, &e), nullptr);
        expecterror(e, {WAVELARK_ERROR_TUNE, 2,
                        "ERROR- Failed to find file " + (root / "gap/channel1.wlk").string()});

        EXPECT_EQ(wavelark_open(toolong.c_str(), 0, &e), nullptr);
        expecterror(e, {WAVELARK_ERROR_TUNE, 1,
                        "Directory path too long.  Please restrict to 256 characters or fewer."});

        // A notation error ends the tune's rendering for good.
        const tunehandle tune = openfolder(root / "bad");
        std::vector<std::int16_t> block(2 * 100000);
        EXPECT_EQ(wavelark_render16(tune.get(), block.data(), 100000, 1.0f, &e), -1);
        const expectederror notation{WAVELARK_ERROR_NOTATION,
                                     1,
                                     "ERROR: invalid syntax at character 3 of line 0 of channel 0",
                                     0,
                                     0,
                                     3};
        expecterror(e, notation);
        EXPECT_EQ(wavelark_ended(tune.get()), 1);
        std::memset(&e, 0, sizeof e);
        EXPECT_EQ(wavelark_render16(tune.get(), block.data(), 10, 1.0f, &e), -1);
        expecterror(e, notation);
        EXPECT_EQ(wavelark_channels(tune.get()), 1);

        // A caller's mistakes leave the tune as it was.
        const tunehandle good = openfolder(root / "gap" / ".." / "bad");
        EXPECT_EQ(wavelark_render16(good.get(), nullptr, 10, 1.0f, &e), -1);
        EXPECT_EQ(e.status, WAVELARK_ERROR_ARGUMENT);
        EXPECT_EQ(e.stream, 2);
        EXPECT_EQ(std::string(e.message), "wavelark_render16: out is NULL");
        EXPECT_EQ(wavelark_ended(good.get()), 0);
        EXPECT_EQ(wavelark_render16(good.get(), block.data(), 10, 1.0f, &e), 10);
        EXPECT_EQ(e.status, WAVELARK_OK);
        EXPECT_EQ(wavelark_open(nullptr, 0, &e), nullptr);
        EXPECT_EQ(e.status, WAVELARK_ERROR_ARGUMENT);
        EXPECT_EQ(wavelark_open((root / "bad").c_str(), 2u, &e), nullptr);
        EXPECT_EQ(e.status, WAVELARK_ERROR_ARGUMENT);
        EXPECT_EQ(wavelark_mute(good.get(), 1, 1), -1);
        EXPECT_EQ(wavelark_mute(good.get(), -1, 1), -1);
        EXPECT_EQ(wavelark_position(good.get(), 1, nullptr, nullptr), -1);
        EXPECT_EQ(wavelark_render8(nullptr, nullptr, 0, 1.0f, &e), -1);
        EXPECT_EQ(e.status, WAVELARK_ERROR_ARGUMENT);
        EXPECT_EQ(wavelark_channels(nullptr), -1);
        EXPECT_EQ(wavelark_ended(nullptr), 1);
        EXPECT_EQ(wavelark_check(nullptr, nullptr), -1);
        wavelark_close(nullptr);

        // Error pointers may be NULL.
        EXPECT_EQ(wavelark_open((root / "nowhere").c_str(), 0, nullptr), nullptr);
        EXPECT_EQ(wavelark_render16(tune.get(), block.data(), 10, 1.0f, nullptr), -1);
    });
    EXPECT_EQ(printed, "");
}

// The loader's warnings reach the caller whether the tune opens or not.
TEST(Api, HandsOverTheLoadersWarnings) {
    scratchdir dir;
    dir.tune("six", "6 7 1 2 3 4 5\n", {"c1", "c1", "c1", "c1"});
    dir.tune("fails", "6 7 1 2 3 4 5\n", {"c1"});
    wavelark_error e{};
    const std::string expected =
        "Too many channels- 6 requested, 4supported.\n"
        "Requested wave type undefined.  Substituting square wave.\n";
    const tunehandle tune(wavelark_open((dir.path() / "six").c_str(), 0, &e));
    ASSERT_TRUE(tune);
    EXPECT_EQ(e.status, WAVELARK_OK);
    EXPECT_EQ(std::string(e.warnings), expected);
    EXPECT_EQ(wavelark_channels(tune.get()), 4);
    EXPECT_EQ(wavelark_open((dir.path() / "fails").c_str(), 0, &e), nullptr);
    EXPECT_EQ(std::string(e.warnings), expected);
    EXPECT_EQ(e.status, WAVELARK_ERROR_TUNE);
}

// Running out of memory is an error value too, and the process goes on.
TEST(Api, RunningOutOfMemoryIsAnErrorValue) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not mix";
#else
    // 64 MiB of notation, and a child that may not allocate another 64.
    const std::string big(std::size_t{64} << 20, ';');
    const char* texts[] = {big.c_str()};
    const std::size_t lengths[] = {big.size()};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::string maps = readfile("/proc/self/statm");
        const std::size_t pages = std::stoul(maps);
        limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (16u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        wavelark_error e{};
        wavelark_tune* tune = wavelark_open_memory("1 0", texts, lengths, 1, 0, &e);
        const bool asexpected = tune == nullptr && e.status == WAVELARK_ERROR_MEMORY &&
                                std::string(e.message) == "wavelark: out of memory";
        ::_exit(asexpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Rendering through the API in the program's blocks gives the program's file
// after its header, zero padding included.
TEST(Api, RendersTheProgramsBytes) {
    scratchdir dir;
    for (const fs::path& tune : exampletunes()) {
        for (const bool sixteen : {false, true}) {
            for (const std::size_t block : {std::size_t{11025}, std::size_t{777}}) {
                SCOPED_TRACE(tune.filename().string() + (sixteen ? " 16-bit" : " 8-bit") +
                             " blocks of " + std::to_string(block));
                std::vector<std::string> args = {"-d", tune.string(), "-o", "out.wav",
                                                 "-g", "2",           "-s", std::to_string(block)};
                if (sixteen) args.push_back("-16");
                ASSERT_EQ(runwavelark(args, dir.path()).status, 0);
                const wavfile wav = readwav(dir.path() / "out.wav");
                const rendering r = renderfolder(tune, sixteen, 2.0f, block);
                EXPECT_FALSE(r.error);
                EXPECT_TRUE(r.data == wav.data);
            }
        }
    }
}

// A tune in memory renders and fails exactly as the same files in a folder
// called "tune" do, with the same positions and paths in its messages.
TEST(Api, MemoryTunesBehaveLikeTheSameFilesInAFolder) {
    scratchdir dir;
    struct tunecase {
        const char* name;
        std::string index;
        std::vector<std::string> channels;
    };
    const std::vector<tunecase> cases = {
        {"plain", "2 0 2\n", {"l4410 o4 c4 e4 g4\n", "v40 l2205 c1 r1 c1\n"}},
        {"ring", "3 3 3 0\n", {"*1 v60 a10\n", "o5 v200 c10", "p.2 r3 g7\n"}},
        {"error", "2 0 0\n", {"c1 d1", "l100 c1\n\n  e# q"}},
        {"nul bytes", "1 1\n", {std::string("c1 \0 d1", 8)}},
        {"empty", "3 0 0 0", {"", "; nothing", ""}},
        {"missing", "3 0 0 0", {"c1", "c1"}},
        {"bad index", "two", {}},
        {"warnings", "5 9 0 5 0", {"c1", "c1", "c1", "c1"}},
    };
    for (const tunecase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.tune(c.name, c.index, c.channels);
        for (const unsigned flags : {0u, WAVELARK_LOOP}) {
            wavelark_error fromfolder{};
            wavelark_error frommemory{};
            const tunehandle a(wavelark_open(folder.c_str(), flags, &fromfolder));
            const tunehandle b(openmemory(readtexts(folder, 4), flags, &frommemory));
            const std::string prefix = folder.string() + "/";
            auto named = [&](std::string message) {
                const std::size_t at = message.find(prefix);
                if (at != std::string::npos) message.replace(at, prefix.size(), "tune/");
                return message;
            };
            EXPECT_EQ(named(fromfolder.message), std::string(frommemory.message));
            EXPECT_EQ(std::string(fromfolder.warnings), std::string(frommemory.warnings));
            EXPECT_EQ(fromfolder.status, frommemory.status);
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (!a) continue;
            for (const bool sixteen : {false, true}) {
                // A looping tune never ends: a few seconds of it.
                auto take = [&](wavelark_tune* t) {
                    if (flags == 0) return renderall(t, sixteen, 1.0f, 1000);
                    rendering r;
                    std::vector<std::uint8_t> block(2 * 1000 * (sixteen ? 2 : 1));
                    for (int k = 0; k < 60; ++k) {
                        wavelark_error e{};
                        const long n = sixteen
                                           ? wavelark_render16(
                                                 t, reinterpret_cast<std::int16_t*>(block.data()),
                                                 1000, 1.0f, &e)
                                           : wavelark_render8(t, block.data(), 1000, 1.0f, &e);
                        if (n < 0) {
                            r.error = e;
                            break;
                        }
                        r.data.insert(r.data.end(), block.begin(), block.end());
                    }
                    return r;
                };
                const rendering ra = take(a.get());
                const rendering rb = take(b.get());
                EXPECT_TRUE(ra.data == rb.data) << (sixteen ? "16-bit" : "8-bit");
                ASSERT_EQ(ra.error.has_value(), rb.error.has_value());
                if (ra.error) {
                    EXPECT_EQ(std::string(ra.error->message), std::string(rb.error->message));
                }
                if (sixteen) break;  // the handles are used up
            }
        }
    }
}

// A folder is read when it is opened; what happens to it afterwards never
// reaches the handle.
TEST(Api, KeepsTheSnapshotOfAFolderEditedAfterItWasOpened) {
    scratchdir dir;
    const fs::path folder = dir.tune("tune", "2 0 4\n", {"l2205 o4 c8 e8\n", "v50 c1\n"});
    const rendering before = renderfolder(folder, true);
    const tunehandle tune = openfolder(folder);
    dir.write("tune/channel0.wlk", "x");
    dir.write("tune/channels.txt", "0");
    fs::remove(folder / "channel1.wlk");
    const rendering after = renderall(tune.get(), true);
    EXPECT_FALSE(after.error);
    EXPECT_TRUE(before.data == after.data);
}

// The snapshot's texts are handed out as they were read, byte for byte (NUL
// bytes and all), from a folder edited since or from memory, for as long as
// the tune is open: channels.txt as WAVELARK_INDEX_TEXT, each channel by
// its number, and nothing for a channel the tune does not have.
TEST(Api, HandsOutTheTextsOfItsSnapshot) {
    scratchdir dir;
    const std::string index = "2 0 4\n; notes\n";
    const std::string zero = std::string("l2205 o4 c8\0 e8\n", 17);
    const fs::path folder = dir.tune("tune", index, {zero, ""});
    const tunehandle fromfolder = openfolder(folder);
    dir.write("tune/channel0.wlk", "x");
    fs::remove(folder / "channels.txt");
    wavelark_error error{};
    const tunetexts texts{index, {zero, std::string()}};
    const tunehandle frommemory(openmemory(texts, 0, &error));
    ASSERT_TRUE(frommemory) << error.message;
    for (const wavelark_tune* tune : {fromfolder.get(), frommemory.get()}) {
        struct textcase {
            int channel;
            const char* expected;  // null: none
            std::size_t length;
        };
        const textcase cases[] = {{WAVELARK_INDEX_TEXT, index.c_str(), index.size()},
                                  {0, zero.c_str(), zero.size()},
                                  {1, "", 0},
                                  {2, nullptr, 0},
                                  {-2, nullptr, 0}};
        for (const textcase& c : cases) {
            SCOPED_TRACE(c.channel);
            std::size_t length = 12345;
            const char* text = wavelark_text(tune, c.channel, &length);
            if (c.expected == nullptr) {
                EXPECT_EQ(text, nullptr);
                continue;
            }
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text, length), std::string(c.expected, c.length));
            EXPECT_EQ(text[length], '\0');
            EXPECT_EQ(wavelark_text(tune, c.channel, nullptr), text);
        }
    }
    EXPECT_EQ(wavelark_text(nullptr, 0, nullptr), nullptr);
}

// Rewinding starts the snapshot again, whatever happened to the folder, the
// tune's position, its wrap count or a notation error met on the way: the
// same bytes as a tune opened afresh (noise draws and ring modulation
// included), with the mutes kept.
TEST(Api, RewindingRendersTheSnapshotAgainFromTheStart) {
    scratchdir dir;
    const fs::path folder = dir.tune("tune", "4 2 3 2 1\n",
                                     {"*1 l2205 v250 o4 c8 e8 g8 c8\n", "l2205 v250 o5 c8 d8 e8\n",
                                      "l4410 v250 a4 a4 x\n", "l2205 v250 o3 c30\n"});
    // 8-bit at unity gain: three loud channels heard wrap.
    const tunehandle fresh = openfolder(folder);
    ASSERT_EQ(wavelark_mute(fresh.get(), 1, 1), 0);
    const rendering first = renderall(fresh.get(), false);
    ASSERT_TRUE(first.error);
    EXPECT_EQ(std::string(first.error->message),
              "ERROR: invalid syntax at character 17 of line 0 of channel 2");
    ASSERT_GT(wavelark_wrapped(fresh.get()), 0u);

    const tunehandle tune = openfolder(folder);
    ASSERT_EQ(wavelark_mute(tune.get(), 1, 1), 0);
    std::vector<std::uint8_t> block(2 * 3000);
    ASSERT_EQ(wavelark_render8(tune.get(), block.data(), 3000, 1.0f, nullptr), 3000);
    dir.write("tune/channel0.wlk", "l2205 c1\n");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "rewound part way" : "rewound after the error");
        ASSERT_EQ(wavelark_rewind(tune.get()), 0);
        EXPECT_EQ(wavelark_wrapped(tune.get()), 0u);
        EXPECT_EQ(wavelark_ended(tune.get()), 0);
        const rendering again = renderall(tune.get(), false);
        EXPECT_TRUE(again.data == first.data);
        ASSERT_TRUE(again.error);
        EXPECT_EQ(std::string(again.error->message), first.error->message);
        EXPECT_EQ(wavelark_wrapped(tune.get()), wavelark_wrapped(fresh.get()));
    }
    EXPECT_EQ(wavelark_rewind(nullptr), -1);
}

// Tunes share nothing: interleaved in one thread or at once in several, each
// gives the bytes it gives alone, noise included.
TEST(Api, TunesAreIndependentInterleavedOrInThreads) {
    const std::vector<fs::path> tunes = exampletunes();
    std::vector<rendering> alone;
    for (const fs::path& t : tunes) alone.push_back(renderfolder(t, true));

    // Interleaved: a block of each in turn, twice the same tune among them.
    std::vector<tunehandle> handles;
    std::vector<fs::path> order = tunes;
    order.push_back(tunes.front());
    for (const fs::path& t : order) handles.push_back(openfolder(t));
    std::vector<std::vector<std::uint8_t>> data(order.size());
    std::vector<std::int16_t> block(2 * 4000);
    for (bool going = true; going;) {
        going = false;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (wavelark_ended(handles[k].get())) continue;
            going = true;
            ASSERT_GE(wavelark_render16(handles[k].get(), block.data(), 4000, 1.0f, nullptr), 0);
            for (const std::int16_t v : block) {
                data[k].push_back(static_cast<std::uint8_t>(v & 0xFF));
                data[k].push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            }
        }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Blocks of 4000 frames pad differently from blocks of 11025.
        const rendering reference = renderfolder(order[k], true, 1.0f, 4000);
        EXPECT_TRUE(data[k] == reference.data) << order[k];
    }

    // Threads: every tune twice, all at once.
    std::vector<rendering> threaded(2 * tunes.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < threaded.size(); ++k)
            workers.emplace_back(
                [&, k] { threaded[k] = renderfolder(tunes[k % tunes.size()], true); });
    }
    for (std::size_t k = 0; k < threaded.size(); ++k)
        EXPECT_TRUE(threaded[k].data == alone[k % tunes.size()].data) << tunes[k % tunes.size()];
}

// A looping tune starts each channel's notation again when it runs out and
// never ends while some channel has notation; its length is its first
// pass's.
TEST(Api, LoopingTunesStartEachChannelAgain) {
    scratchdir dir;
    const fs::path folder = dir.tune("tune", "2 0 2\n", {"l441 o4 c1 e1 g1\n", "l441 v30 c3\n"});
    const tunehandle looping = openfolder(folder, WAVELARK_LOOP);
    const tunehandle once = openfolder(folder);
    wavelark_error e{};
    const std::int64_t length = wavelark_frames(once.get(), nullptr, &e);
    EXPECT_GT(length, 0);
    EXPECT_EQ(wavelark_frames(looping.get(), nullptr, &e), length);
    EXPECT_EQ(e.status, WAVELARK_OK);

    // The first pass sounds as the tune without looping; then it goes on.
    const rendering single = renderall(once.get(), false, 1.0f, 100000);
    std::vector<std::uint8_t> block(2 * 100000);
    ASSERT_EQ(wavelark_render8(looping.get(), block.data(), 100000, 1.0f, &e), 100000);
    const std::size_t first = 2 * single.tuneframes - 2;
    EXPECT_TRUE(
        std::equal(block.begin(), block.begin() + static_cast<long>(first), single.data.begin()));
    for (int k = 0; k < 20; ++k)
        ASSERT_EQ(wavelark_render8(looping.get(), block.data(), 100000, 1.0f, &e), 100000);
    EXPECT_EQ(wavelark_ended(looping.get()), 0);
    EXPECT_NE(std::count(block.begin(), block.end(), 0), static_cast<long>(block.size()));

    // Nothing to play at all: it ends at once, looping or not.
    const fs::path empty = dir.tune("empty", "2 0 0\n", {"", ""});
    const tunehandle nothing = openfolder(empty, WAVELARK_LOOP);
    EXPECT_EQ(wavelark_ended(nothing.get()), 1);
    EXPECT_EQ(wavelark_render8(nothing.get(), block.data(), 10, 1.0f, &e), 0);
}

// A tune's length read without rendering is the number of tune frames that
// rendering gives, and each channel tells where its notation ran out and
// whether its last note rings on.
TEST(Api, FramesReadWithoutRenderingMatchTheRender) {
    scratchdir dir;
    struct lengthcase {
        const char* name;
        std::string index;
        std::vector<std::string> channels;
        std::int64_t frames;
        std::vector<wavelark_channel_info> info;
    };
    const std::vector<lengthcase> cases = {
        // The tune closes one frame after the last event, once every file's
        // final line end has been read; the short channel rings on.
        {"ring on", "2 0 0", {"c1\n", "c4\n"}, 176401, {{44100, 1, 44100}, {176400, 0, 176400}}},
        // A file that ends right after its last length ends its input at
        // once, and the first channel to finish then ends the tune.
        {"cut short", "2 0 0", {"c1\n", "c4"}, 44101, {{44100, 0, 44100}, {0, 0, 176400}}},
        {"final rest", "1 1", {"l100 c1 d1 r1\n"}, 301, {{300, 0, 300}}},
        {"silent wave", "2 -1 0", {"c1\n", "c2\n"}, 88201, {{44100, 0, 44100}, {88200, 0, 88200}}},
        {"comments only", "1 0", {"; nothing\n"}, 44100, {{0, 0, 0}}},
        {"empty", "2 0 0", {"", ""}, 0, {{0, 0, 0}, {0, 0, 0}}},
        {"no channels", "0", {}, 0, {}},
        {"zero lengths", "1 0", {"l0 c1 c c0 r"}, 4, {{3, 0, 4}}},
    };
    for (const lengthcase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.tune(c.name, c.index, c.channels);
        const tunehandle tune = openfolder(folder);
        std::vector<wavelark_channel_info> info(4, {-7, 7, -7});
        wavelark_error e{};
        EXPECT_EQ(wavelark_frames(tune.get(), info.data(), &e), c.frames);
        for (std::size_t ch = 0; ch < c.info.size(); ++ch) {
            EXPECT_EQ(info[ch].input_end, c.info[ch].input_end) << "channel " << ch;
            EXPECT_EQ(info[ch].rings_on, c.info[ch].rings_on) << "channel " << ch;
            EXPECT_EQ(info[ch].length, c.info[ch].length) << "channel " << ch;
        }
        // Asking again, before or after rendering, gives the same length.
        const rendering r = renderall(tune.get(), true, 1.0f, 999);
        EXPECT_EQ(r.tuneframes, static_cast<std::uint64_t>(c.frames));
        EXPECT_EQ(wavelark_frames(tune.get(), nullptr, &e), c.frames);
    }

    // A notation error: the one rendering would meet, first in time.
    const fs::path bad = dir.tune("bad", "2 0 0", {"c1 d1 x", "c1 q"});
    const tunehandle tune = openfolder(bad);
    wavelark_error e{};
    EXPECT_EQ(wavelark_frames(tune.get(), nullptr, &e), -1);
    expecterror(e, {WAVELARK_ERROR_NOTATION, 1,
                    "ERROR: invalid syntax at character 3 of line 0 of channel 1", 1, 0, 3});
    const rendering r = renderall(tune.get(), false);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(std::string(r.error->message), std::string(e.message));
}

// Checking reads every channel to its end and reports each channel's first
// error, not only the first of the tune.
TEST(Api, CheckReportsTheFirstErrorOfEveryChannel) {
    scratchdir dir;
    const fs::path folder =
        dir.tune("tune", "4 0 0 0 0", {"c1 x y", "l10 c4 e4 g4\n", "\n\no9 c1", "n5 3 w(4"});
    const tunehandle tune = openfolder(folder);
    std::vector<wavelark_error> errors(4);
    const std::string printed =
        printedby([&] { EXPECT_EQ(wavelark_check(tune.get(), errors.data()), 3); });
    EXPECT_EQ(printed, "");
    expecterror(errors[0],
                {WAVELARK_ERROR_NOTATION, 1,
                 "ERROR: invalid syntax at character 3 of line 0 of channel 0", 0, 0, 3});
    expecterror(errors[1], {WAVELARK_OK, 2, "", -1, -1, -1});
    expecterror(errors[2],
                {WAVELARK_ERROR_NOTATION, 1,
                 "ERROR: pitch out of range at character 4 of line 2 of channel 2", 2, 2, 4});
    EXPECT_EQ(errors[3].channel, 3);
    EXPECT_EQ(errors[3].character, 2);
    // Checking leaves the tune where it was: rendering meets the error that
    // comes first, channel 2's in the first command phase.
    const rendering r = renderall(tune.get(), false);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->channel, 2);
    EXPECT_EQ(r.tuneframes, 0u);

    // A looping channel is read twice: its second pass starts in the octave
    // the first one left.
    const fs::path second = dir.tune("second", "1 0", {"c1 o9"});
    for (const unsigned flags : {0u, WAVELARK_LOOP}) {
        const tunehandle t = openfolder(second, flags);
        wavelark_error err{};
        EXPECT_EQ(wavelark_check(t.get(), &err), flags == 0 ? 0 : 1);
        if (flags != 0) {
            EXPECT_EQ(std::string(err.message),
                      "ERROR: pitch out of range at character 6 of line 0 of channel 0");
        }
    }
}

// The reading position stands just past the command that started each
// channel's current event.
TEST(Api, PositionFollowsTheEventsAsTheyStart) {
    scratchdir dir;
    const fs::path folder = dir.tune("tune", "2 0 0", {"l100 c1 d1\ne1\n", "r1000\n"});
    const tunehandle tune = openfolder(folder);
    std::vector<std::uint8_t> block(2 * 150);
    auto position = [&](int ch) {
        int line = -1;
        int character = -1;
        EXPECT_EQ(wavelark_position(tune.get(), ch, &line, &character), 0);
        return std::pair{line, character};
    };
    EXPECT_EQ(position(0), std::pair(0, 0));
    ASSERT_EQ(wavelark_render8(tune.get(), block.data(), 50, 1.0f, nullptr), 50);
    EXPECT_EQ(position(0), std::pair(0, 7));
    EXPECT_EQ(position(1), std::pair(0, 5));
    ASSERT_EQ(wavelark_render8(tune.get(), block.data(), 100, 1.0f, nullptr), 100);
    EXPECT_EQ(position(0), std::pair(0, 10));
    ASSERT_EQ(wavelark_render8(tune.get(), block.data(), 100, 1.0f, nullptr), 100);
    EXPECT_EQ(position(0), std::pair(1, 2));
}

// On generated tunes of every kind, the length read without rendering equals
// the frames rendering gives, the same tune from memory gives the same
// bytes, and checking finds no error where rendering meets none.
TEST(Api, GeneratedTunesMeasureAndCheckAsTheyRender) {
    for (const reference::tunekind kind : reference::allkinds()) {
        for (std::uint64_t seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(reference::kindname(kind) + " " + std::to_string(seed));
            const reference::tunefiles files = reference::gentune(seed, kind);
            tunetexts texts;
            texts.channels = files.index;
            for (const std::string& text : files.channels) texts.texts.emplace_back(text);
            wavelark_error e{};
            const tunehandle tune(openmemory(texts, 0, &e));
            ASSERT_TRUE(tune) << e.message;
            std::vector<wavelark_channel_info> info(4);
            const std::int64_t length = wavelark_frames(tune.get(), info.data(), &e);
            std::vector<wavelark_error> errors(4);
            const int failing = wavelark_check(tune.get(), errors.data());
            const rendering r = renderall(tune.get(), seed % 2 == 0, 1.0f, 4096);
            ASSERT_FALSE(r.error) << r.error->message;
            EXPECT_EQ(length, static_cast<std::int64_t>(r.tuneframes));
            EXPECT_EQ(failing, 0);
            for (int ch = 0; ch < wavelark_channels(tune.get()); ++ch) {
                EXPECT_GE(info[ch].input_end, 0);
                EXPECT_LE(info[ch].input_end, length);
            }
        }
    }
}

// The names the library gives wave types are what the types play: a type
// above the generators renders the square's bytes, a negative one renders
// silence, and the five with a generator each render their own.
TEST(Api, WaveTypesAreNamedAsTheyPlay) {
    auto render = [](int type) {
        const std::string index = "1 " + std::to_string(type) + "\n";
        const std::vector<std::optional<std::string>> texts = {"o4 v200 a8 c8 r8"};
        wavelark_error error{};
        const tunehandle tune(openmemory({index, texts}, 0, &error));
        EXPECT_TRUE(tune) << error.message;
        if (!tune) return std::vector<std::uint8_t>{};
        const rendering r = renderall(tune.get(), true);
        EXPECT_FALSE(r.error) << r.error->message;
        EXPECT_GT(r.tuneframes, 0u);
        return r.data;
    };
    const std::vector<std::string> names = {"square", "triangle", "noise", "sine",
                                            "stepped triangle"};
    ASSERT_EQ(names.size(), std::size_t{WAVELARK_WAVE_TYPES});
    std::vector<std::vector<std::uint8_t>> voiced;
    for (int type = 0; type < WAVELARK_WAVE_TYPES; ++type) {
        EXPECT_EQ(wavelark_wave_name(type), names[type]);
        EXPECT_EQ(wavelark_wave_sounds(type), 1);
        voiced.push_back(render(type));
        for (int other = 0; other < type; ++other)
            EXPECT_NE(voiced[type], voiced[other]) << names[type] << " and " << names[other];
    }
    for (const int type : {WAVELARK_WAVE_TYPES, 9, INT_MAX}) {
        SCOPED_TRACE(type);
        EXPECT_STREQ(wavelark_wave_name(type), "square");
        EXPECT_EQ(wavelark_wave_sounds(type), 1);
        EXPECT_EQ(render(type), voiced[0]);
    }
    for (const int type : {-1, -7, INT_MIN}) {
        SCOPED_TRACE(type);
        EXPECT_STREQ(wavelark_wave_name(type), "silent");
        EXPECT_EQ(wavelark_wave_sounds(type), 0);
        const std::vector<std::uint8_t> data = render(type);
        ASSERT_EQ(data.size(), voiced[0].size()) << "its notes still count for the length";
        EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// The header's version macros and the library's version text say the same
// version, and the shared library's soname carries the major number
// (.ci/consumer.sh checks that of the installed one).
TEST(Api, VersionMacrosNameTheLibrarysVersion) {
    const std::string expected = std::to_string(WAVELARK_VERSION_MAJOR) + "." +
                                 std::to_string(WAVELARK_VERSION_MINOR) + "." +
                                 std::to_string(WAVELARK_VERSION_PATCH);
    EXPECT_EQ(wavelark_version(), expected);
    EXPECT_EQ(expected, WAVELARK_FULL_VERSION) << "the build's version comes from the header";
    EXPECT_EQ(WAVELARK_VERSION_MAJOR, 3);
}

// A render that meets a notation error leaves the frames before it in the
// block, as a tune without the error renders them, and silence after them,
// in the mix and in every stem, whatever the block held before.
TEST(Api, AFailedBlockHoldsTheGoodFramesThenSilence) {
    scratchdir dir;
    const tunehandle clean = openfolder(dir.tune("clean", "2 0 1\n", {"l100 c1", "l300 e1"}));
    const std::vector<std::int16_t> good = [&] {
        std::vector<std::int16_t> block(2 * 100);
        EXPECT_EQ(wavelark_render16(clean.get(), block.data(), 100, 1.0f, nullptr), 100);
        return block;
    }();
    const fs::path bad = dir.tune("bad", "2 0 1\n", {"l100 c1 x", "l300 e1"});
    for (const bool withstems : {false, true}) {
        SCOPED_TRACE(withstems);
        const tunehandle tune = openfolder(bad);
        std::vector<std::int16_t> block(2 * 1000, 0x5555);
        std::vector<std::vector<std::int16_t>> stems(2,
                                                     std::vector<std::int16_t>(2 * 1000, 0x5555));
        std::vector<std::int16_t*> stempointers = {stems[0].data(), stems[1].data()};
        wavelark_error e{};
        EXPECT_EQ(withstems ? wavelark_render16_stems(tune.get(), block.data(), stempointers.data(),
                                                      1000, 1.0f, &e)
                            : wavelark_render16(tune.get(), block.data(), 1000, 1.0f, &e),
                  -1);
        EXPECT_EQ(e.status, WAVELARK_ERROR_NOTATION);
        EXPECT_TRUE(std::equal(good.begin(), good.end(), block.begin()));
        EXPECT_TRUE(std::all_of(block.begin() + 200, block.end(), [](auto v) { return v == 0; }));
        if (withstems) {
            for (const auto& stem : stems) {
                EXPECT_TRUE(
                    std::all_of(stem.begin() + 200, stem.end(), [](auto v) { return v == 0; }));
            }
        }
    }
    const tunehandle tune = openfolder(bad);
    std::vector<std::uint8_t> block8(2 * 1000, 0x55);
    EXPECT_EQ(wavelark_render8(tune.get(), block8.data(), 1000, 1.0f, nullptr), -1);
    EXPECT_TRUE(std::all_of(block8.begin() + 200, block8.end(), [](auto v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(block8.begin(), block8.begin() + 200, [](auto v) { return v != 0; }));
    const tunehandle floats = openfolder(bad);
    std::vector<float> blockf(2 * 1000, 0.5f);
    EXPECT_EQ(wavelark_renderf(floats.get(), blockf.data(), 1000, 1.0f, nullptr), -1);
    for (std::size_t i = 0; i < 200; ++i) ASSERT_EQ(blockf[i] * 32768.0f, good[i]) << i;
    EXPECT_TRUE(std::all_of(blockf.begin() + 200, blockf.end(), [](float v) { return v == 0.0f; }));
}
