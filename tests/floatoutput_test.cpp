// Float output through the public C API: the 16-bit mix without wrapping,
// divided by 32768, checked against the plain renderer's wide sums and
// against wavelark_render16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "reference/gentune.h"
#include "reference/reference.h"
#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// A whole float render in blocks of `blockframes`; on an error, what came
// before it and the error's status in `status`.
struct floatrender {
    std::vector<float> values;
    std::vector<std::vector<float>> stems;
    std::uint64_t tuneframes = 0;
    int status = WAVELARK_OK;
};

floatrender renderfloats(wavelark_tune* tune, float gain, std::size_t blockframes,
                         bool withstems = false) {
    floatrender r;
    const int channels = wavelark_channels(tune);
    std::vector<float> block(2 * blockframes);
    std::vector<std::vector<float>> stemblocks(withstems ? channels : 0,
                                               std::vector<float>(2 * blockframes));
    std::vector<float*> stems;
    for (auto& s : stemblocks) stems.push_back(s.data());
    r.stems.resize(stemblocks.size());
    while (!wavelark_ended(tune)) {
        wavelark_error error{};
        const long n = withstems ? wavelark_renderf_stems(tune, block.data(), stems.data(),
                                                          blockframes, gain, &error)
                                 : wavelark_renderf(tune, block.data(), blockframes, gain, &error);
        if (n < 0) {
            r.status = error.status;
            break;
        }
        r.tuneframes += static_cast<std::uint64_t>(n);
        r.values.insert(r.values.end(), block.begin(), block.end());
        for (std::size_t c = 0; c < stemblocks.size(); ++c)
            r.stems[c].insert(r.stems[c].end(), stemblocks[c].begin(), stemblocks[c].end());
    }
    return r;
}

std::vector<std::int16_t> render16values(wavelark_tune* tune, float gain, std::size_t blockframes) {
    std::vector<std::int16_t> values;
    std::vector<std::int16_t> block(2 * blockframes);
    while (!wavelark_ended(tune)) {
        wavelark_error error{};
        if (wavelark_render16(tune, block.data(), blockframes, gain, &error) < 0) {
            ADD_FAILURE() << error.message;
            break;
        }
        values.insert(values.end(), block.begin(), block.end());
    }
    return values;
}

// Bit for bit: two floats of the same value, 0.0 and -0.0 apart.
void expectsamefloats(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0)
            FAIL() << "value " << i << ": " << got[i] << ", the plain renderer's " << want[i];
}

}  // namespace

// Generated tunes of every kind render the plain renderer's wide sums over
// 32768, at unity gain, at gains that wrap the 16-bit mix, a negative one,
// and one too large for 32 bits.
TEST(FloatOutput, IsThePlainWideSumOver32768AtEveryGain) {
    scratchdir dir;
    for (const reference::tunekind kind : reference::allkinds()) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            const fs::path tunedir =
                dir.path() / (reference::kindname(kind) + std::to_string(seed));
            reference::writetune(reference::gentune(seed, kind), tunedir);
            for (const float gain : {1.0f, 0.5f, 3.7f, -2.0f, 5000.0f}) {
                SCOPED_TRACE(reference::kindname(kind) + " " + std::to_string(seed) + " gain " +
                             std::to_string(gain));
                const std::vector<float> want = reference::renderfloat(tunedir, gain, 4096);
                ASSERT_FALSE(want.empty());
                const tunehandle tune = openfolder(tunedir);
                ASSERT_TRUE(tune);
                const floatrender got = renderfloats(tune.get(), gain, 4096, seed == 2);
                ASSERT_EQ(got.status, WAVELARK_OK);
                expectsamefloats(got.values, want);
                EXPECT_EQ(wavelark_wrapped(tune.get()), 0u) << "floats never wrap";
            }
        }
    }
}

// Where the 16-bit mix does not wrap, the float is its value over 32768;
// it differs exactly at the values render16 counts as wrapped, and there
// it goes past -1 or 1. Float and 16-bit blocks may alternate on one tune.
TEST(FloatOutput, EqualsRender16Over32768WhereNothingWrapsAndPassesOneWhereItWould) {
    const fs::path canon = fs::path(WAVELARK_SOURCE_DIR) / "examples" / "canon";
    for (const float gain : {1.0f, 12.0f, 40.0f}) {
        SCOPED_TRACE(gain);
        const tunehandle sixteen = openfolder(canon);
        const tunehandle floats = openfolder(canon);
        ASSERT_TRUE(sixteen && floats);
        const std::vector<std::int16_t> v = render16values(sixteen.get(), gain, 11025);
        const floatrender f = renderfloats(floats.get(), gain, 11025);
        ASSERT_EQ(f.values.size(), v.size());
        std::uint64_t differing = 0;
        float loudest = 0.0f;
        for (std::size_t i = 0; i < v.size(); ++i) {
            loudest = std::max(loudest, std::abs(f.values[i]));
            if (f.values[i] * 32768.0f != static_cast<float>(v[i])) ++differing;
        }
        EXPECT_EQ(differing, wavelark_wrapped(sixteen.get()));
        if (gain == 1.0f) {
            EXPECT_EQ(differing, 0u);
            EXPECT_LT(loudest, 1.0f);
        } else {
            EXPECT_GT(differing, 0u);
            EXPECT_GT(loudest, 1.0f);
        }
    }

    // Blocks of either kind, in turns, give the same frames.
    const tunehandle mixed = openfolder(canon);
    const tunehandle whole = openfolder(canon);
    const std::vector<std::int16_t> v = render16values(whole.get(), 1.0f, 1000);
    std::vector<float> block(2 * 1000);
    std::vector<std::int16_t> block16(2 * 1000);
    for (std::size_t at = 0; !wavelark_ended(mixed.get()); at += block.size()) {
        ASSERT_LT(at, v.size());
        if ((at / block.size()) % 2 == 0) {
            ASSERT_GE(wavelark_renderf(mixed.get(), block.data(), 1000, 1.0f, nullptr), 0);
            for (std::size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ(block[i] * 32768.0f, static_cast<float>(v[at + i])) << at + i;
        } else {
            ASSERT_GE(wavelark_render16(mixed.get(), block16.data(), 1000, 1.0f, nullptr), 0);
            ASSERT_TRUE(std::equal(block16.begin(), block16.end(), v.begin() + at)) << at;
        }
    }
}

// A float stem is its channel alone, muted or not; at unity gain the stems
// of the channels heard add up to the mix, and the tail after the end is 0.
TEST(FloatOutput, StemsAreEachChannelAloneAndAddUpToTheMix) {
    const fs::path tour = fs::path(WAVELARK_SOURCE_DIR) / "examples" / "tour";
    const tunehandle tune = openfolder(tour);
    ASSERT_TRUE(tune);
    const int channels = wavelark_channels(tune.get());
    ASSERT_GE(channels, 2);
    ASSERT_EQ(wavelark_mute(tune.get(), 1, 1), 0);
    const floatrender r = renderfloats(tune.get(), 1.0f, 5000, true);
    ASSERT_EQ(r.status, WAVELARK_OK);
    ASSERT_EQ(r.stems.size(), static_cast<std::size_t>(channels));
    bool mutedsounds = false;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            if (c != 1) sum += r.stems[c][i];
        ASSERT_EQ(sum, r.values[i]) << "value " << i;
        mutedsounds = mutedsounds || r.stems[1][i] != 0.0f;
    }
    EXPECT_TRUE(mutedsounds) << "a muted channel keeps its stem";
    for (std::size_t i = 2 * r.tuneframes; i < r.values.size(); ++i) ASSERT_EQ(r.values[i], 0.0f);
}

// The float functions fail as the integer ones do.
TEST(FloatOutput, FailsAsTheIntegerRendersDo) {
    float block[2 * 16];
    wavelark_error e{};
    EXPECT_EQ(wavelark_renderf(nullptr, block, 16, 1.0f, &e), -1);
    EXPECT_STREQ(e.message, "wavelark_renderf: tune is NULL");
    scratchdir dir;
    dir.tune("bad", "1 0\n", {"l100 c1 x"});
    const tunehandle tune = openfolder(dir.path() / "bad");
    ASSERT_TRUE(tune);
    EXPECT_EQ(wavelark_renderf_stems(tune.get(), nullptr, nullptr, 16, 1.0f, &e), -1);
    EXPECT_STREQ(e.message, "wavelark_renderf_stems: out is NULL");
    EXPECT_EQ(wavelark_renderf(tune.get(), block, 16, 1.0f, &e), 16);
    std::vector<float> big(2 * 1000);
    EXPECT_EQ(wavelark_renderf(tune.get(), big.data(), 1000, 1.0f, &e), -1);
    EXPECT_EQ(e.status, WAVELARK_ERROR_NOTATION);
    EXPECT_STREQ(e.message, "ERROR: invalid syntax at character 8 of line 0 of channel 0");
}
