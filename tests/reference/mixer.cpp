// The frame renderer and mixer: a command phase whenever some channel's
// event is not running, then frames one at a time: each channel's sample,
// ring modulation, panning and gain, and the frame stored.
#include <cstdint>
#include <vector>

#include "reference/state.h"

namespace reference {

namespace {

std::uint8_t low8(std::int32_t value) { return static_cast<std::uint8_t>(value); }
std::int16_t low16(std::int32_t value) { return static_cast<std::int16_t>(value); }

enum class format { eight, sixteen, floating };

// One frame's sums, wrapping within their width, and the same sums in
// integers wide enough never to wrap.
struct framesums {
    std::uint8_t left8 = 0;
    std::uint8_t right8 = 0;
    std::int16_t left16 = 0;
    std::int16_t right16 = 0;
    std::int64_t wideleft8 = 0;
    std::int64_t wideright8 = 0;
    std::int64_t wideleft16 = 0;
    std::int64_t wideright16 = 0;
};

// Float to int64, truncating toward zero; beyond the range the nearest
// bound, not-a-number 0.
std::int64_t toint64(float x) {
    if (x != x) return 0;
    if (x >= 9223372036854775808.0f) return INT64_MAX;
    if (x < -9223372036854775808.0f) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

// Generation phase for channel ch: its sample, then its frame count.
void generate(tune& t, int ch, std::vector<std::uint8_t>& cursample, bool& allplaying) {
    channel& c = t.channels[ch];
    if (c.resting) {
        cursample[ch] = 0;
    } else {
        switch (c.wavetype) {
        case 0: cursample[ch] = square(c.note); break;
        case 1: cursample[ch] = tri(c.note); break;
        case 2: cursample[ch] = noise(c.note, t.randoms); break;
        case 3: cursample[ch] = sine(c.note); break;
        case 4: cursample[ch] = ptri(c.note); break;
        default:  // a wave type without a generator is silent
            cursample[ch] = 0;
            c.note.level = 0;
        }
    }
    c.note.sample = c.note.sample + 1;
    c.playing = c.note.sample < c.duration;
    allplaying = allplaying && c.playing;
}

// Channel ch times its partner p, both centred on half their level; the
// partner is then silenced for the rest of the frame.
void ringmodulate(tune& t, int ch, std::vector<std::uint8_t>& cursample) {
    const int p = t.channels[ch].partner;
    if (p == -1 || p >= t.numchannels) return;
    notestate& mine = t.channels[ch].note;
    notestate& theirs = t.channels[p].note;
    const std::int32_t a = std::int32_t{cursample[ch]} - std::int32_t{mine.level} / 2;
    const std::int32_t b = std::int32_t{cursample[p]} - std::int32_t{theirs.level} / 2;
    const std::int32_t level = std::int32_t{mine.level} * std::int32_t{theirs.level} / 255;
    cursample[ch] = low8(a * b / 128 + level / 2);
    mine.level = static_cast<std::uint8_t>(level);
    theirs.level = 0;
    cursample[p] = 0;
}

// A 16-bit side: the centred value panned by `weight`, as 16 bits, times 32;
// added as it is at unity gain, else scaled and the sum truncated.
std::int16_t add16(std::int16_t side, std::int32_t centred, float weight, float gain) {
    const float panned = static_cast<float>(centred) * weight;
    const std::int32_t x = std::int32_t{low16(toint32(panned))} * 32;
    if (gain == 1.0f) return low16(side + x);
    const float scaledshare = static_cast<float>(x) * gain;
    const float sum = static_cast<float>(side) + scaledshare;
    return low16(toint32(sum));
}

// An 8-bit side: the raw sample panned by `weight`, scaled unless at unity.
std::uint8_t add8(std::uint8_t side, std::uint8_t sample, float weight, float gain) {
    const float panned = static_cast<float>(sample) * weight;
    if (gain == 1.0f) return low8(side + low8(toint32(panned)));
    const float scaledshare = panned * gain;
    return low8(side + low8(toint32(scaledshare)));
}

// The same sides without wrapping: the shares are not cut to 16 or 8 bits,
// and under a gain the running sum is not cut either.
std::int64_t addwide16(std::int64_t side, std::int32_t centred, float weight, float gain) {
    const float panned = static_cast<float>(centred) * weight;
    const std::int64_t x = std::int64_t{toint32(panned)} * 32;
    if (gain == 1.0f) return side + x;
    const float scaledshare = static_cast<float>(x) * gain;
    return toint64(static_cast<float>(side) + scaledshare);
}
std::int64_t addwide8(std::int64_t side, std::uint8_t sample, float weight, float gain) {
    const float panned = static_cast<float>(sample) * weight;
    if (gain == 1.0f) return side + toint32(panned);
    return side + toint32(panned * gain);
}

void contribute(const channel& c, std::uint8_t sample, float gain, framesums& sums) {
    const float right = c.pan;
    const float left = 1.0f - c.pan;
    // 16-bit output skips a resting channel, even one ring modulation sounded.
    if (!c.resting) {
        const std::int32_t centred = std::int32_t{sample} - std::int32_t{c.note.level} / 2;
        sums.left16 = add16(sums.left16, centred, left, gain);
        sums.right16 = add16(sums.right16, centred, right, gain);
        sums.wideleft16 = addwide16(sums.wideleft16, centred, left, gain);
        sums.wideright16 = addwide16(sums.wideright16, centred, right, gain);
    }
    sums.left8 = add8(sums.left8, sample, left, gain);
    sums.right8 = add8(sums.right8, sample, right, gain);
    sums.wideleft8 = addwide8(sums.wideleft8, sample, left, gain);
    sums.wideright8 = addwide8(sums.wideright8, sample, right, gain);
}

// Renders one frame and stores it at values `at` and `at` + 1; clears
// `allplaying` when some channel's event is no longer running.
void renderframe(tune& t, std::vector<std::uint8_t>& cursample, void* buf, int at, float gain,
                 format f, bool& allplaying) {
    for (int ch = 0; ch < t.numchannels; ++ch) generate(t, ch, cursample, allplaying);
    framesums sums;
    for (int ch = 0; ch < t.numchannels; ++ch) {
        ringmodulate(t, ch, cursample);
        contribute(t.channels[ch], cursample[ch], gain, sums);
        t.active = t.active && (t.anygood || t.channels[ch].playing);
    }
    // A stored value wrapped where it differs from the wide sum. Floats are
    // the 16-bit wide sums over 32768, and never wrap.
    if (f == format::floating) {
        static_cast<float*>(buf)[at] = static_cast<float>(sums.wideleft16) / 32768.0f;
        static_cast<float*>(buf)[at + 1] = static_cast<float>(sums.wideright16) / 32768.0f;
    } else if (f == format::sixteen) {
        static_cast<std::int16_t*>(buf)[at] = sums.left16;
        static_cast<std::int16_t*>(buf)[at + 1] = sums.right16;
        t.wrapped += (sums.wideleft16 != sums.left16) + (sums.wideright16 != sums.right16);
    } else {
        static_cast<std::uint8_t*>(buf)[at] = sums.left8;
        static_cast<std::uint8_t*>(buf)[at + 1] = sums.right8;
        t.wrapped += (sums.wideleft8 != sums.left8) + (sums.wideright8 != sums.right8);
    }
}

void parse(tune& t, void* buf, int n, float gain, format f) {
    std::vector<std::uint8_t> cursample(t.numchannels);
    int at = 0;
    while (t.active && at < n) {
        for (int ch = 0; ch < t.numchannels; ++ch) readcommands(t, ch);
        bool allplaying = true;
        do {
            renderframe(t, cursample, buf, at, gain, f, allplaying);
            at += 2;
        } while (allplaying && at < n);
    }
    // After the tune's last frame, zeros.
    for (; at < n; at += 2) {
        if (f == format::floating) {
            static_cast<float*>(buf)[at] = 0.0f;
            static_cast<float*>(buf)[at + 1] = 0.0f;
        } else if (f == format::sixteen) {
            static_cast<std::int16_t*>(buf)[at] = 0;
            static_cast<std::int16_t*>(buf)[at + 1] = 0;
        } else {
            static_cast<std::uint8_t*>(buf)[at] = 0;
            static_cast<std::uint8_t*>(buf)[at + 1] = 0;
        }
    }
}

}  // namespace

void parse8(tune& t, std::uint8_t* buf, int n, float gain) {
    parse(t, buf, n, gain, format::eight);
}

void parse16(tune& t, std::int16_t* buf, int n, float gain) {
    parse(t, buf, n, gain, format::sixteen);
}

void parsef(tune& t, float* buf, int n, float gain) { parse(t, buf, n, gain, format::floating); }

}  // namespace reference
