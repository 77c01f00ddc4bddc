// Ring modulation: a channel's sample multiplied by its partner's, both
// centred on half their level, with the partner silenced for the rest of the
// frame. `ringmodulate` is one channel in one frame, as written down; the
// span version gives the same samples and levels for a whole span of frames
// of every channel at once, and a test holds the two together.
#pragma once

#include <cstdint>

#include "renderer/wavelark.h"

namespace ringing {

// Channel (sample, level) times its partner (partnersample, partnerlevel) in
// one frame: the channel gets the product of the centred samples, scaled by
// 128, on half the new level, which is the product of the two levels scaled
// by 255. The partner's sample and level become 0.
inline void ringmodulate(std::uint8_t& sample, std::uint8_t& level, std::uint8_t& partnersample,
                         std::uint8_t& partnerlevel) {
    const std::int32_t a = std::int32_t{sample} - level / 2;
    const std::int32_t b = std::int32_t{partnersample} - partnerlevel / 2;
    const std::int32_t product = std::int32_t{level} * partnerlevel / 255;
    sample = static_cast<std::uint8_t>(a * b / 128 + product / 2);
    level = static_cast<std::uint8_t>(product);
    partnersample = 0;
    partnerlevel = 0;
}

// In which frames of a span a channel's generator stored its level. Where it
// did not (a pulse's low frames, a rest), the channel keeps the level its
// last frame ended with, which ring modulation may have changed.
enum class levelwrites { everyframe, someframes, never };

// One channel's span, as its generator left it.
struct voice {
    // Each frame's sample and level from the generator; on return, the
    // sample and level the mix takes for the channel in that frame.
    std::uint8_t* samples;
    std::uint8_t* levels;
    levelwrites writes;
    // With `someframes`, nonzero in the frames whose level was stored.
    const std::uint8_t* stored;
    // On entry the level the frame before the span ended with; on return
    // the level the span's last frame ends with.
    std::uint8_t level;
    // The channel this one multiplies, or -1 for none; never itself.
    int partner;
};

// Ring modulation through `count` frames (at least 1) of `channels` voices
// (at most maxchannels): in every frame, channel by channel in index order,
// each channel with a partner is multiplied by it as `ringmodulate` does,
// reading the values as they stand at that moment of the frame. `wide`
// allows the processor's 256-bit vector instructions (the results are the
// same either way).
void ringspan(voice* voices, int channels, frames count, bool wide);

}  // namespace ringing
