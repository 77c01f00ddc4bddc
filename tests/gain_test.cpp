// The -g rule of the library, wavelark_read_gain and wavelark_gain_message,
// against the table of cases the playground's tests read too, and the
// program's -g against the same table.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "libwavelark.h"
#include "support/api.h"
#include "support/gaincases.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

std::string gainmessage(const std::string& text) {
    std::string message(wavelark_gain_message(text.c_str(), nullptr, 0), '\0');
    wavelark_gain_message(text.c_str(), message.data(), message.size() + 1);
    return message;
}

std::string refusal(const gaincase& c) {
    return "bad value for -g: '" + c.text + "' (" + c.reason + ")";
}

}  // namespace

TEST(GainRule, TheLibraryReadsEveryCaseOfTheTableAsItSays) {
    const std::vector<gaincase> cases = gaincases();
    ASSERT_GT(cases.size(), 0u);
    for (const gaincase& c : cases) {
        SCOPED_TRACE("-g '" + c.text + "'");
        float gain = 42.0f;
        const int read = wavelark_read_gain(c.text.c_str(), &gain);
        if (c.accepted) {
            ASSERT_EQ(read, 0);
            // The exact decimal of a float reads back as that float.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(gain),
                      std::bit_cast<std::uint32_t>(std::strtof(c.value.c_str(), nullptr)))
                << gain << " for " << c.value;
            EXPECT_EQ(gainmessage(c.text), "");
        } else {
            EXPECT_EQ(read, -1);
            EXPECT_EQ(gain, 42.0f) << "a refused text leaves the gain as it was";
            EXPECT_EQ(gainmessage(c.text), refusal(c));
        }
    }
}

TEST(GainRule, TheMessageIsCutLikeSnprintfAndNullIsRefused) {
    const std::string whole = "bad value for -g: '2x' (give a decimal number, e.g. 0.5)";
    std::vector<char> room(8, '#');
    EXPECT_EQ(wavelark_gain_message("2x", room.data(), room.size()), whole.size());
    EXPECT_EQ(std::string(room.data()), whole.substr(0, 7));
    room.assign(8, '#');
    EXPECT_EQ(wavelark_gain_message("2x", room.data(), 0), whole.size());
    EXPECT_EQ(room[0], '#') << "size 0 writes nothing";
    room.assign(8, '#');
    EXPECT_EQ(wavelark_gain_message("2", room.data(), room.size()), 0u);
    EXPECT_EQ(room[0], '\0');
    EXPECT_EQ(wavelark_read_gain(nullptr, nullptr), -1);
    EXPECT_EQ(wavelark_read_gain("0.5", nullptr), 0);
    EXPECT_EQ(wavelark_gain_message(nullptr, nullptr, 0),
              std::string("bad value for -g: '' (give a decimal number, e.g. 0.5)").size());
}

// The program refuses what the library refuses, with the library's message
// and status 255, and renders what it accepts at the value the table gives.
TEST(GainRule, TheProgramTakesEveryCaseOfTheTableAsTheLibraryDoes) {
    scratchdir dir;
    dir.tune("tune", "2 0 3\n", {"o4l4v200a3p.2b3", "o3l2v255c3e"});
    for (const gaincase& c : gaincases()) {
        SCOPED_TRACE("-g '" + c.text + "'");
        const runresult run = runwavelark({"-16", "-g", c.text, "-o", "out.wav"}, dir.path());
        if (!c.accepted) {
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.out, refusal(c) + "\n");
            EXPECT_EQ(run.err, "");
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const float gain = std::strtof(c.value.c_str(), nullptr);
        EXPECT_EQ(readwav(dir.path() / "out.wav").data,
                  renderfolder(dir.path() / "tune", true, gain).data);
    }
}
