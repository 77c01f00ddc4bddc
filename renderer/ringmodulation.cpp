// Ring modulation through a span. Within a frame the channels are taken in
// index order and each reads the others as they stand at that moment, but
// from frame to frame only levels carry over, and only where a generator
// did not store one. What each channel's levels are can be settled before
// any multiplication, so the multiplying itself runs frame after frame
// independently, one channel at a time, in loops the compiler vectorises.
//
// Settling the levels: a channel that some other channel multiplies (a
// partner) ends every frame at level 0, whichever of the two comes first in
// the frame, so where its generator stores no level, its frame starts from 0.
// A channel that only multiplies ends each frame at its product level, which
// its next frame starts from where its generator stores none: such a channel
// is multiplied frame by frame, carrying its level along.
#include "renderer/ringmodulation.h"

#include <algorithm>
#include <array>

namespace ringing {
namespace {

bool stores(const voice& v, frames i) {
    return v.writes == levelwrites::everyframe ||
           (v.writes == levelwrites::someframes && v.stored[i] != 0);
}

// The channel's samples and levels times the partner's, frame by frame
// independently; the partner's values are read, not changed.
[[gnu::always_inline]] inline void multiplyframes(std::uint8_t* samples, std::uint8_t* levels,
                                                  const std::uint8_t* partnersamples,
                                                  const std::uint8_t* partnerlevels, frames count) {
    for (frames i = 0; i < count; ++i) {
        std::uint8_t othersample = partnersamples[i];
        std::uint8_t otherlevel = partnerlevels[i];
        ringmodulate(samples[i], levels[i], othersample, otherlevel);
    }
}

// Compiled a second time for processors with 256-bit vector instructions,
// which multiply the 32-bit products of twice the frames at once.
void multiplynarrow(std::uint8_t* samples, std::uint8_t* levels, const std::uint8_t* partnersamples,
                    const std::uint8_t* partnerlevels, frames count) {
    multiplyframes(samples, levels, partnersamples, partnerlevels, count);
}
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void multiplywide(std::uint8_t* samples, std::uint8_t* levels,
                                          const std::uint8_t* partnersamples,
                                          const std::uint8_t* partnerlevels, frames count) {
    multiplyframes(samples, levels, partnersamples, partnerlevels, count);
}
#else
void multiplywide(std::uint8_t* samples, std::uint8_t* levels, const std::uint8_t* partnersamples,
                  const std::uint8_t* partnerlevels, frames count) {
    multiplynarrow(samples, levels, partnersamples, partnerlevels, count);
}
#endif

void multiply(voice& v, const voice& partner, frames count, bool wide) {
    (wide ? multiplywide : multiplynarrow)(v.samples, v.levels, partner.samples, partner.levels,
                                           count);
}

// The same for a channel whose frames start from the level its last frame
// ended with, where its generator stored none.
void multiplycarrying(voice& v, const voice& partner, frames count) {
    std::uint8_t level = v.level;
    for (frames i = 0; i < count; ++i) {
        if (stores(v, i)) level = v.levels[i];
        std::uint8_t othersample = partner.samples[i];
        std::uint8_t otherlevel = partner.levels[i];
        ringmodulate(v.samples[i], level, othersample, otherlevel);
        v.levels[i] = level;
    }
}

void silence(voice& v, frames count) {
    std::fill_n(v.samples, count, 0);
    std::fill_n(v.levels, count, 0);
}

}  // namespace

void ringspan(voice* voices, int channels, frames count, bool wide) {
    auto partnerof = [&](int c) {
        const int p = voices[c].partner;
        return p >= 0 && p < channels && p != c ? p : -1;
    };
    std::array<bool, maxchannels> partnered{};
    for (int c = 0; c < channels; ++c)
        if (const int p = partnerof(c); p >= 0) partnered[p] = true;

    // A partner's frames start from 0 where its generator stores no level;
    // the span's first frame from the level before the span.
    for (int c = 0; c < channels; ++c) {
        voice& v = voices[c];
        if (!partnered[c] || v.writes == levelwrites::everyframe) continue;
        if (!stores(v, 0)) v.levels[0] = v.level;
        if (v.writes == levelwrites::never) {
            std::fill_n(v.levels + 1, count - 1, 0);
            continue;
        }
        std::uint8_t* levels = v.levels;
        const std::uint8_t* stored = v.stored;
        for (frames i = 1; i < count; ++i) levels[i] = stored[i] != 0 ? levels[i] : 0;
    }

    // Partners with a lower index than the channel that multiplies them are
    // silenced after the mix has taken their values, which stay in place.
    std::array<bool, maxchannels> silenced{};
    for (int c = 0; c < channels; ++c) {
        const int p = partnerof(c);
        if (p < 0) continue;
        voice& v = voices[c];
        voice& partner = voices[p];
        if (p < c && silenced[p])
            // Times a silent partner: sample and level 0.
            silence(v, count);
        else if (v.writes == levelwrites::everyframe || partnered[c])
            multiply(v, partner, count, wide);
        else
            multiplycarrying(v, partner, count);
        if (p > c)
            silence(partner, count);
        else
            silenced[p] = true;
    }

    for (int c = 0; c < channels; ++c)
        voices[c].level = partnered[c] ? 0 : voices[c].levels[count - 1];
}

}  // namespace ringing
