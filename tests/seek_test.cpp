// Seek and tell through the public C API: a seek renders what rendering
// from the start and dropping the frames renders, forward and back, in
// every format and on looping tunes; tell counts renders and seeks and may
// be read from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "reference/gentune.h"
#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// `frames` frames of 16-bit values from where the tune stands.
std::vector<std::int16_t> next16(wavelark_tune* tune, std::size_t frames) {
    std::vector<std::int16_t> block(2 * frames);
    wavelark_error e{};
    EXPECT_GE(wavelark_render16(tune, block.data(), frames, 1.0f, &e), 0) << e.message;
    return block;
}

tunehandle openfiles(const reference::tunefiles& files, unsigned flags) {
    tunetexts texts;
    texts.channels = files.index;
    for (const std::string& text : files.channels) texts.texts.emplace_back(text);
    wavelark_error e{};
    tunehandle tune(openmemory(texts, flags, &e));
    EXPECT_TRUE(tune) << e.message;
    return tune;
}

}  // namespace

// After a seek to any frame, forward or back, before, across or past the
// tune's end, looping or not, rendering gives the frames a whole render has
// there; noise and ring modulation included.
TEST(Seek, RendersWhatRenderingFromTheStartAndDroppingGives) {
    for (const reference::tunekind kind : reference::allkinds()) {
        for (const unsigned flags : {0u, WAVELARK_LOOP}) {
            SCOPED_TRACE(reference::kindname(kind) + (flags != 0 ? " looping" : ""));
            const reference::tunefiles files = reference::gentune(3, kind);
            const tunehandle whole = openfiles(files, flags);
            const tunehandle sought = openfiles(files, flags);
            ASSERT_TRUE(whole && sought);
            const std::int64_t length = wavelark_frames(whole.get(), nullptr, nullptr);
            ASSERT_GT(length, 0);
            const std::size_t span = static_cast<std::size_t>(2 * length + 5000);
            const std::vector<std::int16_t> all = next16(whole.get(), span);
            const std::size_t window = 3000;
            const std::vector<std::int64_t> targets = {
                length / 2, 7, length - 100, length / 3, 0, length + 10, length + length / 2, 1};
            for (const std::int64_t at : targets) {
                SCOPED_TRACE(at);
                ASSERT_EQ(wavelark_seek(sought.get(), at), 0);
                EXPECT_EQ(wavelark_tell(sought.get()), at);
                const std::vector<std::int16_t> got = next16(sought.get(), window);
                EXPECT_EQ(wavelark_tell(sought.get()), at + static_cast<std::int64_t>(window));
                const std::size_t from = 2 * static_cast<std::size_t>(at);
                if (flags == 0 && from >= all.size()) {
                    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](auto v) { return v == 0; }));
                    continue;
                }
                ASSERT_LE(from + got.size(), all.size());
                ASSERT_TRUE(std::equal(got.begin(), got.end(), all.begin() + from))
                    << "frames after a seek to " << at;
            }
        }
    }
}

// Float and 8-bit renders after a seek match too, and a muted channel stays
// muted across a seek back.
TEST(Seek, KeepsMutesAndWorksForEveryFormat) {
    const fs::path canon = fs::path(WAVELARK_SOURCE_DIR) / "examples" / "canon";
    const tunehandle whole = openfolder(canon);
    const tunehandle sought = openfolder(canon);
    ASSERT_EQ(wavelark_mute(whole.get(), 0, 1), 0);
    ASSERT_EQ(wavelark_mute(sought.get(), 0, 1), 0);
    std::vector<float> all(2 * 200000);
    std::vector<std::uint8_t> all8(2 * 200000);
    ASSERT_EQ(wavelark_renderf(whole.get(), all.data(), 200000, 1.0f, nullptr), 200000);
    ASSERT_EQ(wavelark_rewind(whole.get()), 0);
    ASSERT_EQ(wavelark_render8(whole.get(), all8.data(), 200000, 1.0f, nullptr), 200000);

    std::vector<float> block(2 * 1000);
    std::vector<std::uint8_t> block8(2 * 1000);
    ASSERT_EQ(wavelark_seek(sought.get(), 150000), 0);
    ASSERT_EQ(wavelark_renderf(sought.get(), block.data(), 1000, 1.0f, nullptr), 1000);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin() + 2 * 150000));
    ASSERT_EQ(wavelark_seek(sought.get(), 40000), 0);
    ASSERT_EQ(wavelark_render8(sought.get(), block8.data(), 1000, 1.0f, nullptr), 1000);
    EXPECT_TRUE(std::equal(block8.begin(), block8.end(), all8.begin() + 2 * 40000));
}

// A notation error on the way fails the tune as rendering would; a seek
// back before it starts the tune again. Bad arguments change nothing.
TEST(Seek, MeetsErrorsOnTheWayAndRefusesBadArguments) {
    EXPECT_EQ(wavelark_seek(nullptr, 0), -1);
    EXPECT_EQ(wavelark_tell(nullptr), -1);
    scratchdir dir;
    const tunehandle tune = openfolder(dir.tune("bad", "1 0\n", {"l100 c1 x"}));
    ASSERT_TRUE(tune);
    EXPECT_EQ(wavelark_seek(tune.get(), -1), -1);
    EXPECT_EQ(wavelark_tell(tune.get()), 0);
    EXPECT_EQ(wavelark_seek(tune.get(), 50), 0);
    EXPECT_EQ(wavelark_seek(tune.get(), 500), -1);
    std::vector<std::int16_t> block(2 * 10);
    wavelark_error e{};
    EXPECT_EQ(wavelark_render16(tune.get(), block.data(), 10, 1.0f, &e), -1);
    EXPECT_STREQ(e.message, "ERROR: invalid syntax at character 8 of line 0 of channel 0");
    EXPECT_EQ(wavelark_seek(tune.get(), 20), 0) << "back, through a rewind";
    EXPECT_EQ(wavelark_render16(tune.get(), block.data(), 10, 1.0f, &e), 10);
    EXPECT_EQ(wavelark_tell(tune.get()), 30);
}

// Another thread reads the position while one renders: it only ever grows,
// by whole blocks, and ends at the frames rendered.
TEST(Tell, IsReadFromAnotherThreadWhileOneRenders) {
    const tunehandle tune =
        openfolder(fs::path(WAVELARK_SOURCE_DIR) / "examples" / "canon", WAVELARK_LOOP);
    ASSERT_TRUE(tune);
    constexpr std::size_t blockframes = 512;
    constexpr int blocks = 2000;
    std::atomic<bool> done{false};
    bool monotonic = true;
    bool whole = true;
    std::thread reader([&] {
        std::int64_t last = 0;
        while (!done.load()) {
            const std::int64_t now = wavelark_tell(tune.get());
            monotonic = monotonic && now >= last;
            whole = whole && now % static_cast<std::int64_t>(blockframes) == 0;
            last = now;
        }
    });
    std::vector<std::int16_t> block(2 * blockframes);
    for (int k = 0; k < blocks; ++k)
        wavelark_render16(tune.get(), block.data(), blockframes, 1.0f, nullptr);
    done = true;
    reader.join();
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(whole);
    EXPECT_EQ(wavelark_tell(tune.get()), static_cast<std::int64_t>(blocks * blockframes));
    ASSERT_EQ(wavelark_rewind(tune.get()), 0);
    EXPECT_EQ(wavelark_tell(tune.get()), 0);
}
