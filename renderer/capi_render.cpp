// The C entry points that render and steer a tune: wavelark_render16,
// wavelark_render8, wavelark_renderf, their _stems forms, wavelark_ended,
// wavelark_rewind, wavelark_seek, wavelark_tell,
// wavelark_mute, wavelark_wrapped, wavelark_position.
#include <algorithm>
#include <array>
#include <climits>
#include <tuple>
#include <type_traits>

#include "renderer/capi.h"
#include "score/score.h"

namespace {

// Frames rendered per call of the renderer: its block length is an int of
// values, two per frame.
constexpr std::size_t framesperpass = std::size_t{1} << 24;

// Renders `frames` frames into out and the stems, in passes the renderer's
// int block length can hold.
template <class value>
void renderblock(wavelark& w, value* out, value* const* stems, std::size_t frames, float gain) {
    // Holds each stem pointer moved forward to the current pass; it is indexed by channel up to
    // numchannels, and a stem given as NULL stays NULL in every pass.
    std::array<value*, maxchannels> stemparts{};
    for (std::size_t done = 0; done < frames;) {
        // Each pass is capped at framesperpass frames, so n is at most 2^25 and fits in an int;
        // for example, 40,000,000 frames run as passes of 16,777,216, 16,777,216 and 6,445,568.
        const std::size_t pass = std::min(frames - done, framesperpass);
        const int n = static_cast<int>(2 * pass);
        value* part = out + 2 * done;
        if (stems != nullptr) {
            for (int ch = 0; ch < w.numchannels; ++ch)
                stemparts[ch] = stems[ch] != nullptr ? stems[ch] + 2 * done : nullptr;
            // The value type picks the renderer call at compile time: float uses parsef, a 2-byte
            // type uses parse16, and anything else (the uint8_t callers) uses parse8.
            if constexpr (std::is_same_v<value, float>)
                w.parsef(part, stemparts.data(), n, gain);
            else if constexpr (sizeof(value) == 2)
                w.parse16(part, stemparts.data(), n, gain);
            else
                w.parse8(part, stemparts.data(), n, gain);
        } else if constexpr (std::is_same_v<value, float>) {
            // The float path has no stem-less overload, so it passes a NULL stem array; the 16-
            // and 8-bit paths have their own two-argument forms.
            w.parsef(part, nullptr, n, gain);
        } else if constexpr (sizeof(value) == 2) {
            w.parse16(part, n, gain);
        } else {
            w.parse8(part, n, gain);
        }
        done += pass;
    }
}

template <class value>
long render(wavelark_tune* tune, value* out, value* const* stems, std::size_t frames, float gain,
            wavelark_error* error, const char* function) {
    // out may be NULL only when frames is 0, and then no value is written.
    if (tune == nullptr || (out == nullptr && frames > 0)) {
        capi::report(
            capi::argumenterror(function, tune == nullptr ? "tune is NULL" : "out is NULL"), error);
        return -1;
    }
    // The count of rendered frames is returned as a long, so a request above LONG_MAX is refused
    // before anything is rendered.
    if (frames > static_cast<std::size_t>(LONG_MAX)) {
        capi::report(capi::argumenterror(function, "more frames than LONG_MAX"), error);
        return -1;
    }
    // Once a tune has failed, each render repeats the stored error and returns -1 until
    // wavelark_rewind clears it.
    if (tune->failure) {
        capi::report(*tune->failure, error);
        return -1;
    }
    wavelark& w = *tune->renderer;
    // The renderer's frame counter at the start: its growth is both the return value and the point
    // where silencing starts after an error.
    const std::uint64_t before = w.tuneframes;
    // After an error the block holds the frames rendered before it, and
    // silence (the width's zero) for the rest, as do the stems.
    auto silencerest = [&] {
        // For example, asking for 1000 frames and failing after 600 zeroes values 1200 to 1999 of
        // out and of each non-NULL stem.
        const std::size_t good = static_cast<std::size_t>(w.tuneframes - before);
        std::fill(out + 2 * good, out + 2 * frames, value{});
        if (stems != nullptr)
            for (int ch = 0; ch < w.numchannels; ++ch)
                if (stems[ch] != nullptr)
                    std::fill(stems[ch] + 2 * good, stems[ch] + 2 * frames, value{});
    };
    return capi::guarded<long>(tune, error, -1, [&] {
        try {
            renderblock(w, out, stems, frames, gain);
        } catch (...) {
            silencerest();
            throw;
        }
        capi::clear(error);
        // position grows by the full count requested, while the return value is the renderer's own
        // count of tune frames; the two may differ.
        tune->position.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_release);
        return static_cast<long>(w.tuneframes - before);
    });
}

}  // namespace

extern "C" {

// Each entry point only fixes the sample type, whether stems are used, and the function name that
// argument errors quote.
long wavelark_render16(wavelark_tune* tune, int16_t* out, size_t frames, float gain,
                       wavelark_error* error) {
    return render<std::int16_t>(tune, out, nullptr, frames, gain, error, "wavelark_render16");
}

long wavelark_render8(wavelark_tune* tune, uint8_t* out, size_t frames, float gain,
                      wavelark_error* error) {
    return render<std::uint8_t>(tune, out, nullptr, frames, gain, error, "wavelark_render8");
}

long wavelark_render16_stems(wavelark_tune* tune, int16_t* out, int16_t* const* stems,
                             size_t frames, float gain, wavelark_error* error) {
    return render<std::int16_t>(tune, out, stems, frames, gain, error, "wavelark_render16_stems");
}

long wavelark_render8_stems(wavelark_tune* tune, uint8_t* out, uint8_t* const* stems, size_t frames,
                            float gain, wavelark_error* error) {
    return render<std::uint8_t>(tune, out, stems, frames, gain, error, "wavelark_render8_stems");
}

long wavelark_renderf(wavelark_tune* tune, float* out, size_t frames, float gain,
                      wavelark_error* error) {
    return render<float>(tune, out, nullptr, frames, gain, error, "wavelark_renderf");
}

long wavelark_renderf_stems(wavelark_tune* tune, float* out, float* const* stems, size_t frames,
                            float gain, wavelark_error* error) {
    return render<float>(tune, out, stems, frames, gain, error, "wavelark_renderf_stems");
}

// A NULL tune or a failed tune also counts as ended, so a caller's render loop stops.
int wavelark_ended(const wavelark_tune* tune) {
    return tune == nullptr || tune->failure || tune->renderer->done() ? 1 : 0;
}

int wavelark_rewind(wavelark_tune* tune) {
    if (tune == nullptr) return -1;
    try {
        const wavelark& old = *tune->renderer;
        // The new renderer is built from the old one and its loop setting, which starts the tune
        // again; mutes are carried over by hand.
        auto fresh = std::make_unique<wavelark>(old, old.loop);
        fresh->muted = old.muted;
        // The renderer is replaced only after the new one is fully built, so a throw leaves the
        // old renderer, its failure and its position untouched.
        tune->renderer = std::move(fresh);
        tune->failure.reset();
        tune->position.store(0, std::memory_order_release);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const fatalrun&) {
        // The notation opened without an error once; starting it again
        // cannot meet one, but a renderer that did stays as it was.
        return -1;
    }
}

int wavelark_seek(wavelark_tune* tune, int64_t frame) {
    if (tune == nullptr || frame < 0) return -1;
    // Skipping only moves forward, so a backward seek first rewinds to frame 0 and then skips from
    // there.
    if (frame < tune->position.load(std::memory_order_relaxed) && wavelark_rewind(tune) != 0)
        return -1;
    if (tune->failure) return -1;
    wavelark& w = *tune->renderer;
    // guarded is given no error here: a failure met while skipping is stored on the tune, but no
    // message is returned.
    return capi::guarded<int>(tune, nullptr, -1, [&] {
        std::int64_t left = frame - tune->position.load(std::memory_order_relaxed);
        // If the tune ends early the loop stops, yet position is still set to the requested frame.
        while (left > 0 && !w.done()) {
            const std::int64_t pass = std::min<std::int64_t>(left, framesperpass);
            w.skip(static_cast<int>(2 * pass));
            left -= pass;
        }
        tune->position.store(frame, std::memory_order_release);
        return 0;
    });
}

int64_t wavelark_tell(const wavelark_tune* tune) {
    // The acquire load pairs with the release stores in render, rewind and seek, so another thread
    // sees a finished position.
    return tune == nullptr ? -1 : tune->position.load(std::memory_order_acquire);
}

int wavelark_mute(wavelark_tune* tune, int channel, int muted) {
    // The channel must be within the renderer's numchannels; otherwise -1 is returned and nothing
    // changes.
    if (tune == nullptr || channel < 0 || channel >= tune->renderer->numchannels) return -1;
    tune->renderer->muted[channel] = muted != 0;
    return 0;
}

uint64_t wavelark_wrapped(const wavelark_tune* tune) {
    // Reads the renderer's wrapped counter as it is; a NULL tune reads as 0.
    return tune == nullptr ? 0 : tune->renderer->wrapped;
}

int wavelark_position(const wavelark_tune* tune, int channel, int* line, int* character) {
    if (tune == nullptr || channel < 0 || channel >= tune->renderer->numchannels) return -1;
    const wavelark& w = *tune->renderer;
    // Without a score, the renderer's own line and character counters are used; with one, the
    // place is worked out from the channel's lookahead offset into the score.
    int l = w.linenum[channel];
    int c = w.charnum[channel];
    if (w.score) {
        try {
            std::tie(l, c) =
                w.score->linecharacter(w.score->locate(channel, w.lookahead(channel)).offset);
        } catch (const std::bad_alloc&) {
            // If allocation fails while the place is worked out, -1 is returned and neither line
            // nor character is written.
            return -1;
        }
    }
    if (line != nullptr) *line = l;
    if (character != nullptr) *character = c;
    return 0;
}

}  // extern "C"
