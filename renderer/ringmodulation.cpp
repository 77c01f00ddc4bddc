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
void multiply(voice& v, const voice& partner, frames count) {
    std::uint8_t* samples = v.samples;
    std::uint8_t* levels = v.levels;
    const std::uint8_t* partnersamples = partner.samples;
    const std::uint8_t* partnerlevels = partner.levels;
    for (frames i = 0; i < count; ++i) {
        std::uint8_t othersample = partnersamples[i];
        std::uint8_t otherlevel = partnerlevels[i];
        ringmodulate(samples[i], levels[i], othersample, otherlevel);
    }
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

void ringspan(voice* voices, int channels, frames count) {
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
        for (frames i = 1; i < count; ++i)
            if (!stores(v, i)) v.levels[i] = 0;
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
            multiply(v, partner, count);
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
