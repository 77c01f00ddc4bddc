// The frame renderer: alternates between reading the channels' next events
// and rendering frames, and hands each frame's channel samples to the mixer
// (mixer.h), with ring modulation between partner channels.
//
// Frames are rendered in spans: after a command phase, every frame up to the
// end of the first event to finish is alike in what can change, so each
// channel's generator runs through the whole span at once, and ring
// modulation then works through the span's samples and levels
// (ringmodulation.h). Spans gather in the span buffers until a channel's pan
// or rest changes, and are mixed together channel by channel (mixer.h). The
// result is the same, frame for frame, as rendering one frame at a time,
// which the plain renderer of the tests does.
#include <algorithm>
#include <bit>

#include "generators/modulation.h"
#include "generators/phasecache.h"
#include "renderer/mixer.h"
#include "renderer/ringmodulation.h"
#include "renderer/wavelark.h"
#include "renderer/wavetypes.h"

bool wavelark::haswidevectors() { return mixing::haswidevectors(); }

void wavelark::preparemixer(bool rendering) {
    spansamples.assign(static_cast<std::size_t>(numchannels) * spancapacity, 0);
    spanlevels.assign(static_cast<std::size_t>(numchannels) * spancapacity, 0);
    spanstored.assign(static_cast<std::size_t>(numchannels) * spancapacity, 0);
    shapes.clear();
    shapes.resize(static_cast<std::size_t>(numchannels));
    // The shaped generators' tables are taken now, so that rendering never
    // allocates; channels of other wave types never need them.
    if (!rendering) return;
    for (int ch = 0; ch < numchannels; ++ch)
        if (const waves::wavetype* type = waves::of(wavetype[ch]); type != nullptr && type->shaped)
            shapes[static_cast<std::size_t>(ch)].reserve();
}

// Channel ch's part of a span buffer.
std::uint8_t* wavelark::spanbuffer(std::vector<std::uint8_t>& buffer, int ch) {
    return &buffer[static_cast<std::size_t>(ch) * spancapacity];
}

void wavelark::parse8(std::uint8_t* buf, int n, float gain) {
    parse(buf, nullptr, n, gain, sampleformat::eight);
}

void wavelark::parse16(std::int16_t* buf, int n, float gain) {
    parse(buf, nullptr, n, gain, sampleformat::sixteen);
}

void wavelark::parse8(std::uint8_t* buf, std::uint8_t* const* stems, int n, float gain) {
    std::array<void*, maxchannels> stembuffers{};
    for (int ch = 0; ch < numchannels; ++ch) stembuffers[ch] = stems[ch];
    parse(buf, stembuffers.data(), n, gain, sampleformat::eight);
}

void wavelark::parse16(std::int16_t* buf, std::int16_t* const* stems, int n, float gain) {
    std::array<void*, maxchannels> stembuffers{};
    for (int ch = 0; ch < numchannels; ++ch) stembuffers[ch] = stems[ch];
    parse(buf, stembuffers.data(), n, gain, sampleformat::sixteen);
}

void wavelark::parsef(float* buf, float* const* stems, int n, float gain) {
    std::array<void*, maxchannels> stembuffers{};
    if (stems != nullptr)
        for (int ch = 0; ch < numchannels; ++ch) stembuffers[ch] = stems[ch];
    parse(buf, stems != nullptr ? stembuffers.data() : nullptr, n, gain, sampleformat::floating);
}

void wavelark::skip(int n) { parse(nullptr, nullptr, n, 1.0f, sampleformat::none); }

namespace {

// Bytes per value of each format.
std::size_t valuebytes(wavelark::sampleformat format) {
    switch (format) {
    case wavelark::sampleformat::eight: return 1;
    case wavelark::sampleformat::sixteen: return 2;
    case wavelark::sampleformat::floating: return sizeof(float);
    case wavelark::sampleformat::none: return 0;
    }
    return 1;
}

// Stores the format's zero into values [from, n) of a block.
void zerofill(void* buf, std::int64_t from, int n, wavelark::sampleformat format) {
    if (buf == nullptr || from >= n) return;
    switch (format) {
    case wavelark::sampleformat::eight:
        std::fill(static_cast<std::uint8_t*>(buf) + from, static_cast<std::uint8_t*>(buf) + n, 0);
        break;
    case wavelark::sampleformat::sixteen:
        std::fill(static_cast<std::int16_t*>(buf) + from, static_cast<std::int16_t*>(buf) + n, 0);
        break;
    case wavelark::sampleformat::floating:
        std::fill(static_cast<float*>(buf) + from, static_cast<float*>(buf) + n, 0.0f);
        break;
    case wavelark::sampleformat::none: break;
    }
}

}  // namespace

void wavelark::parse(void* buf, void* const* stems, int n, float gain, sampleformat format) {
    if (n <= 0) return;
    const block out{buf, stems, n, gain, format};
    // 64 bits, so that no block length near the int range can overflow it.
    std::int64_t at = 0;
    try {
        while (active && at < n) {
            // A channel whose event runs on, with input left, has nothing
            // to read yet.
            for (int ch = 0; ch < numchannels; ++ch)
                if (!playing[ch] || !good[ch]) readcommands(ch);
            const frames span = steadyspan(static_cast<frames>((n - at + 1) / 2));
            renderspan(span, out, at);
            at += 2 * std::int64_t{span};
        }
    } catch (const fatalrun&) {
        // The frames before a notation error are in the block as they were
        // rendered, and counted.
        mixpending(out);
        throw;
    }
    mixpending(out);
    zerofill(buf, at, n, format);
    if (stems != nullptr)
        for (int ch = 0; ch < numchannels; ++ch) zerofill(stems[ch], at, n, format);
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
// tune. A looping channel that has just started its file again reads it
// after the next frame.
frames wavelark::steadyspan(frames room) const {
    frames span = std::min(room, spancapacity);
    for (int ch = 0; ch < numchannels; ++ch) {
        if (playing[ch]) {
            const frames sample = notes[ch].sample;
            const frames left = sample < duration[ch] ? duration[ch] - sample : 1;
            span = std::min(span, left);
        } else if (!anygood || good[ch]) {
            span = 1;
        }
    }
    return std::max<frames>(span, 1);
}

// Runs channel ch's generator through a span: its samples and the level
// after each frame go to the channel's span buffers. A resting channel's
// generator does not run, so its waveform waits where it stopped; a wave
// type without a generator is silent at level 0.
void wavelark::generatespan(int ch, frames from, frames span, bool markhigh) {
    notespec& note = notes[ch];
    std::uint8_t* samples = spanbuffer(spansamples, ch) + from;
    std::uint8_t* levels = spanbuffer(spanlevels, ch) + from;
    if (resting[ch]) {
        std::fill_n(samples, span, 0);
        std::fill_n(levels, span, note.level);
        note.sample += span;
        return;
    }
    const waves::wavetype* type = waves::of(wavetype[ch]);
    if (type == nullptr) {
        note.level = 0;
        std::fill_n(samples, span, 0);
        std::fill_n(levels, span, 0);
        note.sample += span;
        return;
    }
    std::uint8_t* high = markhigh && type->level == waves::levelstore::highframes
                             ? spanbuffer(spanstored, ch) + from
                             : nullptr;
    type->generate(note, &shapes[ch], randoms, samples, levels, span, high);
}

// Renders a span into the span buffers behind the frames already there,
// mixing those first if the buffers have no room left or the span mixes
// differently.
void wavelark::renderspan(frames span, const block& out, std::int64_t at) {
    if (pending.count > 0 && (pending.count + span > spancapacity || !mixesalike()))
        mixpending(out);
    if (pending.count == 0) {
        pending.at = at;
        for (int ch = 0; ch < numchannels; ++ch) {
            pending.pan[ch] = pan[ch];
            pending.resting[ch] = resting[ch];
        }
    }
    const frames from = pending.count;
    // Ring modulation needs to know where a generator stored its level, and
    // what each channel's level was before the span.
    const bool ring = ringmodulating();
    std::array<std::uint8_t, maxchannels> levelbefore{};
    for (int ch = 0; ch < numchannels; ++ch) levelbefore[ch] = notes[ch].level;
    // Noise channels draw from one random sequence in channel order, frame
    // by frame, so they run through the span together.
    std::array<notespec*, maxchannels> noisenotes{};
    std::array<std::uint8_t*, maxchannels> noisesamples{};
    std::array<std::uint8_t*, maxchannels> noiselevels{};
    int noisechannels = 0;
    for (int ch = 0; ch < numchannels; ++ch) {
        const waves::wavetype* type = waves::of(wavetype[ch]);
        if (!resting[ch] && type != nullptr && type->drawsnoise) {
            noisenotes[noisechannels] = &notes[ch];
            noisesamples[noisechannels] = spanbuffer(spansamples, ch) + from;
            noiselevels[noisechannels] = spanbuffer(spanlevels, ch) + from;
            ++noisechannels;
        } else {
            generatespan(ch, from, span, ring);
        }
    }
    if (noisechannels > 0)
        noise(noisenotes.data(), randoms, noisesamples.data(), noiselevels.data(), noisechannels,
              span);
    for (int ch = 0; ch < numchannels; ++ch) playing[ch] = notes[ch].sample < duration[ch];
    if (ring) ringmodulatespan(from, span, levelbefore);
    pending.count += span;
    tuneframes += span;
    // Within a span only its last frame can end an event, so the tune can
    // only end there.
    for (int ch = 0; ch < numchannels; ++ch) active = active && (anygood || playing[ch]);
}

// Whether the next span mixes as the pending frames do: every channel at
// the same pan, and resting or sounding alike.
bool wavelark::mixesalike() const {
    for (int ch = 0; ch < numchannels; ++ch)
        if (std::bit_cast<std::uint32_t>(pan[ch]) !=
                std::bit_cast<std::uint32_t>(pending.pan[ch]) ||
            resting[ch] != pending.resting[ch])
            return false;
    return true;
}

// Mixes the pending frames into the block. 16-bit output (and float, its
// unwrapped form) centres each
// sample on half its level and leaves resting channels out; the 8-bit mix
// adds every channel's raw sample, resting or not. Muted channels are left
// out of the mix but keep their stems.
void wavelark::mixpending(const block& out) {
    const frames span = pending.count;
    const std::int64_t at = pending.at;
    if (span == 0) return;
    pending.count = 0;
    if (out.format == sampleformat::none) return;
    std::array<mixing::source, maxchannels> sources{};
    int count = 0;
    const std::size_t width = valuebytes(out.format);
    const bool centred = out.format != sampleformat::eight;
    for (int ch = 0; ch < numchannels; ++ch) {
        void* stem = out.stems != nullptr && out.stems[ch] != nullptr
                         ? static_cast<char*>(out.stems[ch]) + at * width
                         : nullptr;
        if (centred && pending.resting[ch]) {
            zerofill(stem, 0, static_cast<int>(std::min<std::int64_t>(2 * span, out.n - at)),
                     out.format);
            continue;
        }
        sources[count++] = {spanbuffer(spansamples, ch),
                            spanbuffer(spanlevels, ch),
                            1.0f - pending.pan[ch],
                            pending.pan[ch],
                            !muted[ch],
                            stem};
    }
    const auto room =
        static_cast<frames>(std::min<std::int64_t>(2 * std::int64_t{span}, out.n - at));
    switch (out.format) {
    case sampleformat::sixteen:
        wrapped += mixing::mix16(sources.data(), count, span, out.gain, widevectors,
                                 static_cast<std::int16_t*>(out.buf) + at, room);
        break;
    case sampleformat::eight:
        wrapped += mixing::mix8(sources.data(), count, span, out.gain,
                                static_cast<std::uint8_t*>(out.buf) + at, room);
        break;
    case sampleformat::floating:
        mixing::mixf(sources.data(), count, span, out.gain, widevectors,
                     static_cast<float*>(out.buf) + at, room);
        break;
    case sampleformat::none: break;
    }
}

// Ring modulation of the generated span, in place: each channel's samples
// and levels become those the mix takes, and each note keeps the level its
// channel ends the span with.
void wavelark::ringmodulatespan(frames from, frames span,
                                const std::array<std::uint8_t, maxchannels>& levelbefore) {
    std::array<ringing::voice, maxchannels> voices{};
    for (int ch = 0; ch < numchannels; ++ch) {
        ringing::levelwrites writes = ringing::levelwrites::everyframe;
        if (resting[ch])
            writes = ringing::levelwrites::never;
        else if (const waves::wavetype* type = waves::of(wavetype[ch]);
                 type != nullptr && type->level == waves::levelstore::highframes)
            writes = ringing::levelwrites::someframes;
        // Only an existing channel can be a partner; other numbers are ignored.
        const int p = partner[ch];
        voices[ch] = {spanbuffer(spansamples, ch) + from,
                      spanbuffer(spanlevels, ch) + from,
                      writes,
                      spanbuffer(spanstored, ch) + from,
                      levelbefore[ch],
                      p >= 0 && p < numchannels ? p : -1};
    }
    ringing::ringspan(voices.data(), numchannels, span, widevectors);
    for (int ch = 0; ch < numchannels; ++ch) notes[ch].level = voices[ch].level;
}
