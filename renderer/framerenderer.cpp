// The frame renderer: alternates between reading the channels' next events
// and rendering frames, and hands each frame's channel samples to the mixer
// (mixer.h), with ring modulation between partner channels.
//
// Frames are rendered in spans: after a command phase, every frame up to the
// end of the first event to finish is alike in what can change, so each
// channel's generator runs through the whole span at once and the span is
// then mixed channel by channel. The result is the same, frame for frame, as
// rendering one frame at a time; only ring modulation, which makes channels
// read each other's levels as they go, and looping channel files are
// rendered one frame at a time.
#include <algorithm>
#include <utility>

#include "generators/modulation.h"
#include "generators/phasecache.h"
#include "renderer/mixer.h"
#include "renderer/wavelark.h"

namespace {

// Wave types with a generator; any other value is silent.
enum wave : std::int32_t { squarewave = 0, triwave, noisewave, sinewave, ptriwave };

}  // namespace

bool wavelark::haswidevectors() { return mixing::haswidevectors(); }

void wavelark::preparemixer() {
    spansamples.assign(static_cast<std::size_t>(numchannels) * spancapacity, 0);
    spanlevels.assign(static_cast<std::size_t>(numchannels) * spancapacity, 0);
    shapes.clear();
    shapes.resize(static_cast<std::size_t>(numchannels));
}

// Channel ch's part of a span buffer.
std::uint8_t* wavelark::spanbuffer(std::vector<std::uint8_t>& buffer, int ch) {
    return &buffer[static_cast<std::size_t>(ch) * spancapacity];
}

void wavelark::parse8(std::uint8_t* buf, int n, float gain) { parse(buf, nullptr, n, gain, false); }

void wavelark::parse16(std::int16_t* buf, int n, float gain) { parse(buf, nullptr, n, gain, true); }

void wavelark::parse8(std::uint8_t* buf, std::uint8_t* const* stems, int n, float gain) {
    std::array<void*, maxchannels> stembuffers{};
    for (int ch = 0; ch < numchannels; ++ch) stembuffers[ch] = stems[ch];
    parse(buf, stembuffers.data(), n, gain, false);
}

void wavelark::parse16(std::int16_t* buf, std::int16_t* const* stems, int n, float gain) {
    std::array<void*, maxchannels> stembuffers{};
    for (int ch = 0; ch < numchannels; ++ch) stembuffers[ch] = stems[ch];
    parse(buf, stembuffers.data(), n, gain, true);
}

namespace {

// Stores 0 into values [from, n) of a block of 8- or 16-bit values.
void zerofill(void* buf, std::int64_t from, int n, bool sixteen) {
    if (buf == nullptr || from >= n) return;
    if (sixteen)
        std::fill(static_cast<std::int16_t*>(buf) + from, static_cast<std::int16_t*>(buf) + n, 0);
    else
        std::fill(static_cast<std::uint8_t*>(buf) + from, static_cast<std::uint8_t*>(buf) + n, 0);
}

}  // namespace

void wavelark::parse(void* buf, void* const* stems, int n, float gain, bool sixteen) {
    if (n <= 0) return;
    const block out{buf, stems, n, gain, sixteen};
    std::vector<std::uint8_t> cursample(numchannels);
    // 64 bits, so that no block length near the int range can overflow it.
    std::int64_t at = 0;
    while (active && at < n) {
        for (int ch = 0; ch < numchannels; ++ch) readcommands(ch);
        if (loop || ringmodulating()) {
            // One frame at a time until some event is no longer running.
            bool allplaying = true;
            do {
                allplaying = renderframe(cursample, out, at);
                at += 2;
            } while (allplaying && at < n);
        } else {
            const frames span = steadyspan(static_cast<frames>((n - at + 1) / 2));
            renderspan(span, out, at);
            at += 2 * std::int64_t{span};
        }
    }
    zerofill(buf, at, n, sixteen);
    if (stems != nullptr)
        for (int ch = 0; ch < numchannels; ++ch) zerofill(stems[ch], at, n, sixteen);
}

bool wavelark::ringmodulating() const {
    for (int ch = 0; ch < numchannels; ++ch)
        if (partner[ch] >= 0 && partner[ch] < numchannels) return true;
    return false;
}

// How many frames can be rendered as one span: up to the end of the first
// running event, within the room left in the block. A channel whose input
// has ended and whose last event is over does not limit the span while
// another channel still has input; once none has, the next frame ends the
// tune.
frames wavelark::steadyspan(frames room) const {
    frames span = std::min(room, spancapacity);
    for (int ch = 0; ch < numchannels; ++ch) {
        if (playing[ch]) {
            const frames sample = notes[ch].sample;
            const frames left = sample < duration[ch] ? duration[ch] - sample : 1;
            span = std::min(span, left);
        } else if (!anygood) {
            span = 1;
        }
    }
    return std::max<frames>(span, 1);
}

// Runs channel ch's generator through a span: its samples and the level
// after each frame go to the channel's span buffers. A resting channel's
// generator does not run, so its waveform waits where it stopped; a wave
// type without a generator is silent at level 0.
void wavelark::generatespan(int ch, frames span) {
    notespec& note = notes[ch];
    std::uint8_t* samples = spanbuffer(spansamples, ch);
    std::uint8_t* levels = spanbuffer(spanlevels, ch);
    if (resting[ch]) {
        std::fill_n(samples, span, 0);
        std::fill_n(levels, span, note.level);
        note.sample += span;
        return;
    }
    switch (wavetype[ch]) {
    case squarewave: square(note, samples, levels, span); break;
    case triwave: tri(note, &shapes[ch], samples, levels, span); break;
    case noisewave: noise(note, randoms, samples, levels, span); break;
    case sinewave: sine(note, &shapes[ch], samples, levels, span); break;
    case ptriwave: ptri(note, &shapes[ch], samples, levels, span); break;
    default:
        note.level = 0;
        std::fill_n(samples, span, 0);
        std::fill_n(levels, span, 0);
        note.sample += span;
        break;
    }
}

void wavelark::renderspan(frames span, const block& out, std::int64_t at) {
    // Noise channels draw from one random sequence in channel order, frame
    // by frame, so they run through the span together.
    std::array<notespec*, maxchannels> noisenotes{};
    std::array<std::uint8_t*, maxchannels> noisesamples{};
    std::array<std::uint8_t*, maxchannels> noiselevels{};
    int noisechannels = 0;
    for (int ch = 0; ch < numchannels; ++ch) {
        if (!resting[ch] && wavetype[ch] == noisewave) {
            noisenotes[noisechannels] = &notes[ch];
            noisesamples[noisechannels] = spanbuffer(spansamples, ch);
            noiselevels[noisechannels] = spanbuffer(spanlevels, ch);
            ++noisechannels;
        } else {
            generatespan(ch, span);
        }
    }
    if (noisechannels > 0)
        noise(noisenotes.data(), randoms, noisesamples.data(), noiselevels.data(), noisechannels,
              span);
    for (int ch = 0; ch < numchannels; ++ch) playing[ch] = notes[ch].sample < duration[ch];
    mixspan(span, out, at);
    tuneframes += span;
    // Within a span only its last frame can end an event, so the tune can
    // only end there.
    for (int ch = 0; ch < numchannels; ++ch) active = active && (anygood || playing[ch]);
}

// 16-bit output centres each sample on half its level and leaves resting
// channels out; the 8-bit mix adds every channel's raw sample, resting or
// not. Muted channels are left out of the mix but keep their stems.
void wavelark::mixspan(frames span, const block& out, std::int64_t at) {
    std::array<mixing::source, maxchannels> sources{};
    int count = 0;
    const std::size_t width = out.sixteen ? 2 : 1;
    for (int ch = 0; ch < numchannels; ++ch) {
        void* stem = out.stems != nullptr && out.stems[ch] != nullptr
                         ? static_cast<char*>(out.stems[ch]) + at * width
                         : nullptr;
        if (out.sixteen && resting[ch]) {
            zerofill(stem, 0, static_cast<int>(std::min<std::int64_t>(2 * span, out.n - at)), true);
            continue;
        }
        sources[count++] = {spanbuffer(spansamples, ch),
                            spanbuffer(spanlevels, ch),
                            1.0f - pan[ch],
                            pan[ch],
                            !muted[ch],
                            stem};
    }
    const auto room =
        static_cast<frames>(std::min<std::int64_t>(2 * std::int64_t{span}, out.n - at));
    if (out.sixteen)
        wrapped += mixing::mix16(sources.data(), count, span, out.gain, widevectors,
                                 static_cast<std::int16_t*>(out.buf) + at, room);
    else
        wrapped += mixing::mix8(sources.data(), count, span, out.gain,
                                static_cast<std::uint8_t*>(out.buf) + at, room);
}

// Multiplies the channel's centred sample by its partner's. The partner is
// silenced for this frame, and both levels stay changed until their
// generators next set them.
void wavelark::ringmodulate(int ch, std::vector<std::uint8_t>& cursample) {
    const int p = partner[ch];
    notespec& self = notes[ch];
    notespec& other = notes[p];
    const std::int32_t a = std::int32_t{cursample[ch]} - self.level / 2;
    const std::int32_t b = std::int32_t{cursample[p]} - other.level / 2;
    const std::int32_t level = (std::int32_t{self.level} * other.level) / 255;
    cursample[ch] = mixing::low8(a * b / 128 + level / 2);
    self.level = static_cast<std::uint8_t>(level);
    other.level = 0;
    cursample[p] = 0;
}

namespace {

// One side of one frame as the mix adds it up channel by channel.
class side {
public:
    side(float gain, bool sixteen)
        : gain(gain), unity(gain == 1.0f), sixteen(sixteen), wide(gain, sixteen) {}

    void add(std::uint8_t sample, std::uint8_t level, float weight) {
        if (!sixteen) {
            sum += mixing::share8(sample, weight, gain, unity);
            wide.add8(sample, weight);
            return;
        }
        const std::int32_t centred = std::int32_t{sample} - level / 2;
        const std::int32_t share = mixing::share16(centred, weight);
        sum = unity ? sum + share : mixing::addscaled(mixing::low16(sum), share, gain);
        wide.add16(centred, weight);
    }
    std::int32_t value() const { return sum; }
    bool wraps() const {
        return wide.wraps(sixteen ? std::int64_t{mixing::low16(sum)} : mixing::low8(sum));
    }

private:
    float gain;
    bool unity;
    bool sixteen;
    std::int32_t sum = 0;
    mixing::widesum wide;
};

// Stores a frame's two values at `at` of a block of n values; an odd last
// value has room for the left side only.
void storeframe(void* buf, std::int64_t at, int n, bool sixteen, std::int32_t left,
                std::int32_t right) {
    if (sixteen) {
        auto* values = static_cast<std::int16_t*>(buf);
        values[at] = mixing::low16(left);
        if (at + 1 < n) values[at + 1] = mixing::low16(right);
    } else {
        auto* values = static_cast<std::uint8_t*>(buf);
        values[at] = mixing::low8(left);
        if (at + 1 < n) values[at + 1] = mixing::low8(right);
    }
}

}  // namespace

// One frame, channel by channel in index order, with ring modulation read
// as it goes. Returns whether every channel's event is still running.
bool wavelark::renderframe(std::vector<std::uint8_t>& cursample, const block& out,
                           std::int64_t at) {
    bool allplaying = true;
    for (int ch = 0; ch < numchannels; ++ch) {
        generatespan(ch, 1);
        cursample[ch] = spanbuffer(spansamples, ch)[0];
        playing[ch] = notes[ch].sample < duration[ch];
        allplaying = allplaying && playing[ch];
    }

    side left(out.gain, out.sixteen);
    side right(out.gain, out.sixteen);
    for (int ch = 0; ch < numchannels; ++ch) {
        const int p = partner[ch];
        // Only an existing channel can be a partner; other numbers are ignored.
        if (p >= 0 && p < numchannels) ringmodulate(ch, cursample);
        // 16-bit output leaves resting channels out, even when ring
        // modulation gave them a sample.
        const bool sounds = !out.sixteen || !resting[ch];
        const float rightweight = pan[ch];
        const float leftweight = 1.0f - rightweight;
        if (sounds && !muted[ch]) {
            left.add(cursample[ch], notes[ch].level, leftweight);
            right.add(cursample[ch], notes[ch].level, rightweight);
        }
        if (out.stems != nullptr && out.stems[ch] != nullptr) {
            side alonel(out.gain, out.sixteen);
            side aloner(out.gain, out.sixteen);
            if (sounds) {
                alonel.add(cursample[ch], notes[ch].level, leftweight);
                aloner.add(cursample[ch], notes[ch].level, rightweight);
            }
            storeframe(out.stems[ch], at, out.n, out.sixteen, alonel.value(), aloner.value());
        }
        active = active && (anygood || playing[ch]);
    }
    storeframe(out.buf, at, out.n, out.sixteen, left.value(), right.value());
    wrapped += left.wraps() + (at + 1 < out.n && right.wraps());
    ++tuneframes;
    return allplaying;
}
