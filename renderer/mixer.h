// The mixer: turns the channels' samples of a stretch of frames into stereo
// frames, with panning and gain, one channel at a time over the whole
// stretch, and counts the values where the sum wrapped. The value functions
// here (a channel's share of one side, a share added under a gain) are that
// arithmetic for one value, which the stretch mixer uses where a gain could
// take a sum out of range; the plain renderer of the tests mixes frame by
// frame, and reference_test compares the two on random tunes.
#pragma once

#include <cstdint>

#include "generators/modulation.h"

namespace mixing {

// The 16-bit mix scales each centred 8-bit sample by 32.
inline constexpr std::int32_t sixteenbitscale = 32;

inline std::uint8_t low8(std::int64_t value) { return static_cast<std::uint8_t>(value); }
inline std::int16_t low16(std::int64_t value) { return static_cast<std::int16_t>(value); }

// Float to a 64-bit integer, truncating toward zero; beyond the range the
// nearest bound, not-a-number 0. Only the wrap count uses it, for sums that
// must not wrap.
inline std::int64_t toint64(float x) {
    if (x >= -9223372036854775808.0f && x < 9223372036854775808.0f) [[likely]]
        return static_cast<std::int64_t>(x);
    if (x != x) return 0;
    return x > 0 ? INT64_MAX : INT64_MIN;
}

// A channel's part in one side of a 16-bit frame, before the gain: its
// centred sample, panned and truncated, as a signed 16-bit value, times 32.
inline std::int32_t share16(std::int32_t centred, float weight) {
    const float panned = static_cast<float>(centred) * weight;
    return std::int32_t{low16(steps::toint32(panned))} * sixteenbitscale;
}

// Adds a share to a 16-bit side under a gain other than 1: the running sum
// is truncated once per channel.
inline std::int16_t addscaled(std::int16_t side, std::int32_t share, float gain) {
    const float scaledshare = static_cast<float>(share) * gain;
    const float sum = static_cast<float>(side) + scaledshare;
    return low16(steps::toint32(sum));
}

// A channel's part in one side of an 8-bit frame: the raw sample, panned,
// scaled by a gain other than 1, truncated. Unity gain is exactly 1.0.
inline std::int32_t unwrappedshare8(std::uint8_t sample, float weight, float gain, bool unity) {
    const float panned = static_cast<float>(sample) * weight;
    if (unity) return steps::toint32(panned);
    const float scaledshare = panned * gain;
    return steps::toint32(scaledshare);
}
inline std::uint8_t share8(std::uint8_t sample, float weight, float gain, bool unity) {
    return low8(unwrappedshare8(sample, weight, gain, unity));
}

// One side of a frame in integers wide enough never to wrap: the same
// truncations, without cutting any sum or share to 8 or 16 bits.
class widesum {
public:
    widesum(float gain, bool sixteen) : gain(gain), unity(gain == 1.0f), sixteen(sixteen) {}

    void add16(std::int32_t centred, float weight) {
        const float panned = static_cast<float>(centred) * weight;
        const std::int64_t share = std::int64_t{steps::toint32(panned)} * sixteenbitscale;
        if (unity) {
            sum += share;
        } else {
            const float scaledshare = static_cast<float>(share) * gain;
            sum = toint64(static_cast<float>(sum) + scaledshare);
        }
    }
    void add8(std::uint8_t sample, float weight) {
        sum += unwrappedshare8(sample, weight, gain, unity);
    }
    // Whether the value stored for this side differs from the wide sum.
    // An 8-bit value is always the wide sum's low 8 bits, so it differs
    // exactly when the sum leaves 0..255.
    bool wraps(std::int64_t stored) const { return sixteen ? sum != stored : sum < 0 || sum > 255; }
    std::int64_t value() const { return sum; }

private:
    float gain;
    bool unity;
    bool sixteen;
    std::int64_t sum = 0;
};

// One channel's part in the mix of a stretch of frames: its samples, the
// levels they are centred on (16-bit), its weights on the two sides, whether
// it is heard in the mix, and where its values alone go (a stem; may be null).
struct source {
    const std::uint8_t* samples;
    const std::uint8_t* levels;
    float left;
    float right;
    bool heard;
    void* stem;
};

// Mixes `count` frames of `channels` sources into `values`, which has room
// for `room` values (an odd room stores only the left side of the last
// frame), and each source's stem likewise. 16-bit centres each sample on
// half its level; 8-bit adds raw samples. `wide` allows the processor's
// 256-bit vector instructions. Returns how many stored mix values wrapped.
std::uint64_t mix16(const source* sources, int channels, std::uint32_t count, float gain, bool wide,
                    std::int16_t* values, std::uint32_t room);
std::uint64_t mix8(const source* sources, int channels, std::uint32_t count, float gain,
                   std::uint8_t* values, std::uint32_t room);
// The 16-bit mix without wrapping, as floats: each value is the wide sum of
// its side (the one mix16 counts wraps against) divided by 32768. Nothing
// wraps, so nothing is counted; stems likewise, each its channel alone.
void mixf(const source* sources, int channels, std::uint32_t count, float gain, bool wide,
          float* values, std::uint32_t room);

// Whether this processor has 256-bit vector instructions.
bool haswidevectors();

}  // namespace mixing
