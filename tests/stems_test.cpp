// Stems, muting and the wrap count, through the public C API.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/api.h"
#include "support/scratch.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// A tune that exercises what stems and mutes must keep: channel 0 is ring
// modulated by channel 1 (a partner with a higher index) and channel 3 by
// channel 0, two noise channels draw from the tune's random sequence, and
// channel 1 rests now and then.
fs::path busytune(const scratchdir& dir) { return ringandnoise(dir, "busy"); }

// The same without ring modulation, which takes a path of its own through
// the renderer.
fs::path spannedtune(const scratchdir& dir) {
    return dir.tune(
        "spanned", "4 3 2 2 0\n",
        {"v120 l2205 o4 c4 e4 r2 g8 p.3 c8\n", "v200 l2205 o5 c3 r1 e4 n-2/50 g8 c4\n",
         "v90 l2205 p.8 o3 c6 r2 c8 w(7)4\n", "v70 l1102 i.25 o4 c4 d4 e4 f4 g8 a8 b8 c16\n"});
}

// One render of a whole tune, the mix and every stem, in blocks.
struct stemrender {
    std::vector<std::int32_t> mix;
    std::vector<std::vector<std::int32_t>> stems;
    std::uint64_t wrapped = 0;
};

stemrender renderstems(wavelark_tune* tune, bool sixteen, float gain, bool withstems) {
    const int channels = wavelark_channels(tune);
    constexpr std::size_t block = 3000;
    stemrender r;
    r.stems.resize(static_cast<std::size_t>(channels));
    std::vector<std::int16_t> out16(2 * block);
    std::vector<std::uint8_t> out8(2 * block);
    std::vector<std::vector<std::int16_t>> stems16(channels, std::vector<std::int16_t>(2 * block));
    std::vector<std::vector<std::uint8_t>> stems8(channels, std::vector<std::uint8_t>(2 * block));
    std::vector<std::int16_t*> p16;
    std::vector<std::uint8_t*> p8;
    for (int c = 0; c < channels; ++c)
        p16.push_back(stems16[c].data()), p8.push_back(stems8[c].data());
    while (!wavelark_ended(tune)) {
        long n = 0;
        if (sixteen)
            n = withstems
                    ? wavelark_render16_stems(tune, out16.data(), p16.data(), block, gain, nullptr)
                    : wavelark_render16(tune, out16.data(), block, gain, nullptr);
        else
            n = withstems
                    ? wavelark_render8_stems(tune, out8.data(), p8.data(), block, gain, nullptr)
                    : wavelark_render8(tune, out8.data(), block, gain, nullptr);
        EXPECT_GE(n, 0);
        if (n < 0) break;
        for (std::size_t i = 0; i < 2 * block; ++i) {
            r.mix.push_back(sixteen ? out16[i] : out8[i]);
            for (int c = 0; c < channels && withstems; ++c)
                r.stems[c].push_back(sixteen ? stems16[c][i] : stems8[c][i]);
        }
    }
    r.wrapped = wavelark_wrapped(tune);
    return r;
}

// The mix of the channels in `heard`, as the sum of their stems, wrapped to
// the width as the mix wraps.
std::vector<std::int32_t> sumofstems(const stemrender& r, const std::vector<int>& heard,
                                     bool sixteen) {
    std::vector<std::int32_t> sum(r.mix.size(), 0);
    for (std::size_t i = 0; i < sum.size(); ++i) {
        std::int32_t s = 0;
        for (const int c : heard) s += r.stems[c][i];
        sum[i] = sixteen ? static_cast<std::int16_t>(s) : static_cast<std::uint8_t>(s);
    }
    return sum;
}

}  // namespace

// Each stem is the mix with every other channel muted; at unity gain the
// stems add up, value for value and wrap for wrap, to the mix.
TEST(Stems, AreTheMixWithEveryOtherChannelMutedAndAddUpToIt) {
    scratchdir dir;
    for (const fs::path& tune : {busytune(dir), spannedtune(dir)})
        for (const bool sixteen : {false, true}) {
            for (const float gain : {1.0f, 3.0f}) {
                SCOPED_TRACE(tune.filename().string() + (sixteen ? " 16-bit" : " 8-bit") +
                             " gain " + std::to_string(gain));
                const tunehandle whole = openfolder(tune);
                const stemrender full = renderstems(whole.get(), sixteen, gain, true);
                const tunehandle plain = openfolder(tune);
                EXPECT_TRUE(renderstems(plain.get(), sixteen, gain, false).mix == full.mix)
                    << "asking for stems changed the mix";
                for (int c = 0; c < 4; ++c) {
                    const tunehandle alone = openfolder(tune);
                    for (int other = 0; other < 4; ++other) {
                        if (other != c) {
                            ASSERT_EQ(wavelark_mute(alone.get(), other, 1), 0);
                        }
                    }
                    EXPECT_TRUE(renderstems(alone.get(), sixteen, gain, false).mix == full.stems[c])
                        << "channel " << c;
                }
                if (gain == 1.0f) {
                    EXPECT_TRUE(sumofstems(full, {0, 1, 2, 3}, sixteen) == full.mix);
                }
            }
        }
}

// A muted channel's part is gone from the mix and nothing else changes: the
// other channels keep their noise draws and their ring modulation.
TEST(Mute, RemovesOnlyTheMutedChannelsPart) {
    scratchdir dir;
    const fs::path ringing = busytune(dir);
    for (const fs::path& tune : {ringing, spannedtune(dir)})
        for (const bool sixteen : {false, true}) {
            const tunehandle whole = openfolder(tune);
            const stemrender full = renderstems(whole.get(), sixteen, 1.0f, true);
            const std::vector<std::vector<int>> mutings = {{1}, {2}, {0, 2}, {0, 1, 2, 3}};
            for (const std::vector<int>& muted : mutings) {
                SCOPED_TRACE(tune.filename().string() + " " + ::testing::PrintToString(muted) +
                             (sixteen ? " 16-bit" : " 8-bit"));
                const tunehandle t = openfolder(tune);
                std::vector<int> heard;
                for (int c = 0; c < 4; ++c) {
                    const bool mute = std::find(muted.begin(), muted.end(), c) != muted.end();
                    ASSERT_EQ(wavelark_mute(t.get(), c, mute ? 1 : 0), 0);
                    if (!mute) heard.push_back(c);
                }
                const stemrender r = renderstems(t.get(), sixteen, 1.0f, true);
                EXPECT_TRUE(r.mix == sumofstems(full, heard, sixteen));
                // The stems, muted channels included, are those of the full mix.
                EXPECT_TRUE(r.stems == full.stems);
            }
        }
    // Ring modulation still applies: the modulated channel alone differs
    // from what it plays without its partner.
    const fs::path unpartnered =
        dir.tune("solo", "1 3\n", {"*1 v120 l2205 o4 c4 e4 r2 g8 p.3 c8\n"});
    const tunehandle partnered = openfolder(ringing);
    const tunehandle single = openfolder(unpartnered);
    const stemrender withpartner = renderstems(partnered.get(), true, 1.0f, true);
    const stemrender without = renderstems(single.get(), true, 1.0f, true);
    ASSERT_LE(without.mix.size(), withpartner.stems[0].size());
    EXPECT_FALSE(std::equal(without.mix.begin(), without.mix.end(), withpartner.stems[0].begin()));
}

// The wrap count is the number of stored values that differ from the same
// mix in integers wide enough never to wrap. Channels that hold a constant
// sample (a square wave at inflection 1 is high at its volume in every
// frame) give every frame the same sums, worked out here by hand.
TEST(WrapCount, CountsTheValuesThatDifferFromAWideIntegerMix) {
    struct channel {
        int volume;
        float pan;  // as written in the notation: a fraction with a point
        const char* written;
    };
    struct wrapcase {
        const char* what;
        std::vector<channel> channels;
        float gain;
        bool sixteen;
        int wrappedperframe;  // values per frame that wrap
    };
    const std::vector<wrapcase> cases = {
        // 16-bit: the centred sample is volume - volume / 2 = 128 at v255,
        // times 32 = 4096 on a side at pan 0 or 1.
        {"two loud channels fit", {{255, 0, "p."}, {255, 0, "p."}}, 1.0f, true, 0},
        {"sixteen bit gain wraps left",
         {{255, 0, "p."}, {255, 0, "p."}, {255, 0, "p."}, {255, 0, "p."}},
         3.0f,
         true,
         1},
        {"both sides wrap",
         {{255, 0.5, "p.5"}, {255, 0.5, "p.5"}, {255, 0.5, "p.5"}, {255, 0.5, "p.5"}},
         20.0f,
         true,
         2},
        // 8-bit: raw samples; 4 x 255 at pan 0 is 1020 on the left.
        {"eight bit unity",
         {{255, 0, "p."}, {255, 0, "p."}, {255, 0, "p."}, {255, 0, "p."}},
         1.0f,
         false,
         1},
        {"eight bit in range", {{60, 0, "p."}, {60, 0, "p."}}, 1.0f, false, 0},
        {"eight bit gain", {{100, 0.5, "p.5"}, {100, 0.5, "p.5"}}, 3.0f, false, 2},
        {"negative gain", {{100, 0.5, "p.5"}}, -1.0f, false, 2},
    };
    for (const wrapcase& c : cases) {
        SCOPED_TRACE(c.what);
        scratchdir dir;
        std::string index = std::to_string(c.channels.size());
        std::vector<std::string> texts;
        for (const channel& ch : c.channels) {
            index += " 0";
            texts.push_back("i.99999999 " + std::string(ch.written) + " v" +
                            std::to_string(ch.volume) + " l1000 c1\n");
        }
        const fs::path folder = dir.tune("tune", index, texts);

        // The wide sums of one side, and the value the mix stores.
        auto side = [&](bool right) {
            std::int64_t wide = 0;
            std::int64_t narrow = 0;
            for (const channel& ch : c.channels) {
                const float weight = right ? ch.pan : 1.0f - ch.pan;
                if (c.sixteen) {
                    const std::int32_t centred = ch.volume - ch.volume / 2;
                    const std::int64_t share =
                        static_cast<std::int64_t>(static_cast<float>(centred) * weight) * 32;
                    if (c.gain == 1.0f) {
                        wide += share;
                        narrow = static_cast<std::int16_t>(narrow + share);
                    } else {
                        const float scaled = static_cast<float>(share) * c.gain;
                        wide = static_cast<std::int64_t>(static_cast<float>(wide) + scaled);
                        narrow = static_cast<std::int16_t>(
                            static_cast<std::int64_t>(static_cast<float>(narrow) + scaled));
                    }
                } else {
                    float panned = static_cast<float>(ch.volume) * weight;
                    if (c.gain != 1.0f) panned = panned * c.gain;
                    const auto share = static_cast<std::int64_t>(panned);
                    wide += share;
                    narrow = static_cast<std::uint8_t>(narrow + share);
                }
            }
            return wide != narrow;
        };
        ASSERT_EQ(side(false) + side(true), c.wrappedperframe) << "the case's own arithmetic";

        const tunehandle tune = openfolder(folder);
        const rendering r = renderall(tune.get(), c.sixteen, c.gain, 1000);
        // 1000 frames of the notes, and the one closing frame of the tune.
        ASSERT_EQ(r.tuneframes, 1001u);
        EXPECT_EQ(wavelark_wrapped(tune.get()), 1001u * static_cast<unsigned>(c.wrappedperframe));
    }
}

// On a busier tune at unity gain, the count equals the values where the
// wide sum of the stems leaves the width, and the stems wrapped to the
// width add up to the mix there too.
TEST(WrapCount, AtUnityGainCountsWhereTheStemsSumLeavesTheWidth) {
    scratchdir dir;
    const fs::path tune =
        dir.tune("loud", "4 0 1 3 4\n",
                 {"v255 l2205 o4 c4 e4 g8 p.1 c8\n", "v250 l2205 o3 c3 r1 e4 n-2/50 g8 c4\n",
                  "v240 l2205 p.9 o3 c6 r2 c8 s-3/400 c8\n",
                  "v230 l1102 i.25 o4 c4 d4 e4 f4 g8 a8 b8 c16\n"});
    for (const bool sixteen : {false, true}) {
        const tunehandle t = openfolder(tune);
        const stemrender r = renderstems(t.get(), sixteen, 1.0f, true);
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < r.mix.size(); ++i) {
            std::int64_t wide = 0;
            for (const auto& stem : r.stems) wide += stem[i];
            expected += sixteen ? (wide < -32768 || wide > 32767) : (wide > 255);
        }
        // Four 16-bit channels at unity add up to at most 4 x 4096: only the
        // 8-bit mix can wrap here.
        if (!sixteen) {
            EXPECT_GT(expected, 0u) << "the tune should wrap somewhere";
        }
        EXPECT_EQ(r.wrapped, expected) << (sixteen ? "16-bit" : "8-bit");
        EXPECT_TRUE(sumofstems(r, {0, 1, 2, 3}, sixteen) == r.mix)
            << (sixteen ? "16-bit" : "8-bit");
    }
}

// Under another gain the 16-bit sum is cut after each channel, so it may wrap
// on the way and come back. The unity stems give each channel's exact share,
// from which the gain's sums follow step by step, cut and wide.
TEST(WrapCount, UnderAGainFollowsTheSumChannelByChannel) {
    scratchdir dir;
    std::uint64_t backinrange = 0;
    for (const fs::path& tune : {busytune(dir), spannedtune(dir)}) {
        const tunehandle unity = openfolder(tune);
        const stemrender shares = renderstems(unity.get(), true, 1.0f, true);
        for (const float gain : {3.0f, -2.0f, 0.5f, 1.5f, 9.75f, 70000.0f}) {
            SCOPED_TRACE(gain);
            const tunehandle t = openfolder(tune);
            const stemrender r = renderstems(t.get(), true, gain, false);
            ASSERT_EQ(r.mix.size(), shares.mix.size());
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < r.mix.size(); ++i) {
                std::int32_t cut = 0;
                std::int64_t wide = 0;
                bool wrappedontheway = false;
                for (const auto& stem : shares.stems) {
                    const float scaled = static_cast<float>(stem[i]) * gain;
                    const float sum = static_cast<float>(cut) + scaled;
                    const std::int64_t whole = std::isfinite(sum) && std::abs(sum) < 2147483648.0f
                                                   ? static_cast<std::int64_t>(sum)
                                                   : (sum > 0 ? INT32_MAX : INT32_MIN);
                    cut = static_cast<std::int16_t>(whole);
                    wrappedontheway = wrappedontheway || whole != cut;
                    wide = static_cast<std::int64_t>(static_cast<float>(wide) + scaled);
                }
                ASSERT_EQ(r.mix[i], cut) << "value " << i;
                expected += wide != cut;
                backinrange += wrappedontheway && wide == cut;
            }
            EXPECT_EQ(r.wrapped, expected);
        }
    }
    EXPECT_GT(backinrange, 0u) << "no sum wrapped on the way and came back into range";
}
