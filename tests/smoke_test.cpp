#include <gtest/gtest.h>

#include <cstdint>

#include "support/scratch.h"

using namespace testing_support;

// "o4a1" is one second of a4 as a square: 44100 frames of 100-frame cycles,
// each high (64 on both sides of an 8-bit frame at pan 0.5) for its phases
// 0 to 50 and 0 for the other 49; the first frame is phase 1.
TEST(Smoke, OneSquareNoteRendersASecondOfFrames) {
    scratchdir dir;
    dir.tune("tune", "1 0\n", {"o4a1"});
    const runresult r = runwavelark({"-d", "tune", "-o", "out.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(dir.path() / "out.wav"));
    const wavfile wav = readwav(dir.path() / "out.wav");
    ASSERT_EQ(wav.header.size(), 44u);
    EXPECT_EQ(wav.bits, 8);
    EXPECT_EQ(wav.datasize, wav.data.size());
    constexpr std::size_t second = 44100;
    ASSERT_GE(wav.data.size(), 2 * second);
    for (std::size_t i = 0; i < second; ++i) {
        const std::uint8_t expected = (i + 1) % 100 <= 50 ? 64 : 0;
        ASSERT_EQ(wav.data[2 * i], expected) << "left of frame " << i;
        ASSERT_EQ(wav.data[2 * i + 1], expected) << "right of frame " << i;
    }
    // After the note only the last block's padding: silence.
    for (std::size_t at = 2 * second; at < wav.data.size(); ++at)
        ASSERT_EQ(wav.data[at], 0) << "byte " << at;
}
