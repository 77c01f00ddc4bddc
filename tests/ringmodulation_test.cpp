// Ring modulation through a span against the per-frame definition applied
// one frame at a time, on random spans of every arrangement of partners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/ringmodulation.h"

namespace {

using ringing::levelwrites;

// One channel's span as a generator leaves it: where it stores no level, a
// frame keeps the level of the frame before.
struct channelspan {
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> stored;
    levelwrites writes = levelwrites::everyframe;
    std::uint8_t level = 0;  // before the span
    int partner = -1;
};

bool stores(const channelspan& c, std::size_t i) {
    return c.writes == levelwrites::everyframe ||
           (c.writes == levelwrites::someframes && c.stored[i] != 0);
}

// Frame after frame, channel after channel, as the plain renderer runs it one
// frame at a time; the levels carry over from frame to frame where no generator
// stores one. Returns the level each channel ends the span with.
std::vector<std::uint8_t> byframe(std::vector<channelspan>& spans) {
    const int channels = static_cast<int>(spans.size());
    std::vector<std::uint8_t> level(spans.size());
    for (int c = 0; c < channels; ++c) level[c] = spans[c].level;
    const std::size_t count = spans[0].samples.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> sample(spans.size());
        for (int c = 0; c < channels; ++c) {
            sample[c] = spans[c].samples[i];
            if (stores(spans[c], i)) level[c] = spans[c].levels[i];
        }
        for (int c = 0; c < channels; ++c) {
            const int p = spans[c].partner;
            if (p >= 0 && p < channels)
                ringing::ringmodulate(sample[c], level[c], sample[p], level[p]);
            spans[c].samples[i] = sample[c];
            spans[c].levels[i] = level[c];
        }
    }
    return level;
}

std::vector<std::uint8_t> byspan(std::vector<channelspan>& spans, bool wide) {
    std::vector<ringing::voice> voices;
    for (channelspan& c : spans)
        voices.push_back(
            {c.samples.data(), c.levels.data(), c.writes, c.stored.data(), c.level, c.partner});
    ringing::ringspan(voices.data(), static_cast<int>(voices.size()),
                      static_cast<frames>(spans[0].samples.size()), wide);
    std::vector<std::uint8_t> level;
    for (const ringing::voice& v : voices) level.push_back(v.level);
    return level;
}

std::string describe(const std::vector<channelspan>& spans) {
    std::ostringstream text;
    const char* writes[] = {"every frame", "some frames", "never"};
    for (std::size_t c = 0; c < spans.size(); ++c)
        text << "channel " << c << ": partner " << spans[c].partner << ", stores its level in "
             << writes[static_cast<int>(spans[c].writes)] << "; ";
    text << spans[0].samples.size() << " frames";
    return text.str();
}

}  // namespace

TEST(RingModulation, ThroughASpanGivesWhatEachFrameInTurnGives) {
    std::mt19937 random(17);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<int> counts = {1, 2, 3, 31, 200, 1000};
    for (int round = 0; round < 20000; ++round) {
        const int channels = 1 + below(4);
        const std::size_t count = static_cast<std::size_t>(counts[below(6)]);
        std::vector<channelspan> spans(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            channelspan& s = spans[c];
            s.writes = static_cast<levelwrites>(below(3));
            // Mostly another channel, sometimes none or one beyond the count.
            const int pick = below(channels + 2);
            s.partner = pick < channels && pick != c ? pick : (pick == channels ? 5 : -1);
            s.level = static_cast<std::uint8_t>(random());
            // Levels that hold for a while, as envelopes give them, and the
            // extremes.
            const int lowlevel = below(4) == 0 ? 0 : below(256);
            std::uint8_t level = s.level;
            for (std::size_t i = 0; i < count; ++i) {
                const bool stored = below(3) != 0;
                s.stored.push_back(stored ? 1 : 0);
                if (stores(s, i) && below(8) == 0)
                    level = static_cast<std::uint8_t>(std::max(lowlevel, below(256)));
                s.levels.push_back(level);
                // A sample between 0 and its level, or 0 where a pulse is low.
                const bool silent = s.writes == levelwrites::never ||
                                    (s.writes == levelwrites::someframes && !stored);
                s.samples.push_back(silent ? 0 : static_cast<std::uint8_t>(below(level + 1)));
            }
        }
        std::vector<channelspan> expected = spans;
        const std::vector<std::uint8_t> levelafter = byframe(expected);
        // With and without the processor's 256-bit vector instructions.
        for (const bool wide : {false, true}) {
            if (wide && !wavelark::haswidevectors()) continue;
            std::vector<channelspan> got = spans;
            ASSERT_EQ(byspan(got, wide), levelafter) << describe(spans);
            for (int c = 0; c < channels; ++c) {
                ASSERT_EQ(got[c].samples, expected[c].samples)
                    << "channel " << c << ", " << describe(spans) << (wide ? ", wide" : "");
                ASSERT_EQ(got[c].levels, expected[c].levels)
                    << "channel " << c << ", " << describe(spans) << (wide ? ", wide" : "");
            }
        }
    }
}
