// Reading a tune's notation without rendering: its length in frames, where
// each channel's notation runs out, and each channel's first error. No
// generator runs: events only count their frames, in the same command
// phases and spans as rendering, so the length is the one rendering gives.
#include <algorithm>

#include "renderer/wavelark.h"
#include "renderer/wavetypes.h"

std::uint64_t wavelark::measure(std::vector<channellength>& channels) const {
    wavelark fresh(*this, false, false);
    const int count = fresh.numchannels;
    channels.assign(static_cast<std::size_t>(count), channellength{});
    // Where each channel's last event began, and how long it was written.
    std::vector<std::uint64_t> eventstart(static_cast<std::size_t>(count), 0);
    std::vector<bool> anyevent(static_cast<std::size_t>(count), false);
    for (int ch = 0; ch < count; ++ch)
        if (!fresh.good[ch]) channels[ch].inputend = 0;

    std::uint64_t frame = 0;
    while (fresh.active) {
        for (int ch = 0; ch < count; ++ch) {
            const bool hadinput = fresh.good[ch];
            const bool wasplaying = fresh.playing[ch];
            fresh.readcommands(ch);
            if (!wasplaying && fresh.playing[ch]) {
                eventstart[ch] = frame;
                anyevent[ch] = true;
            }
            if (hadinput && !fresh.good[ch])
                channels[ch].inputend = static_cast<std::int64_t>(frame);
        }
        const frames span = fresh.steadyspan(spancapacity);
        for (int ch = 0; ch < count; ++ch) {
            fresh.notes[ch].sample += span;
            fresh.playing[ch] = fresh.notes[ch].sample < fresh.duration[ch];
        }
        frame += span;
        for (int ch = 0; ch < count; ++ch)
            fresh.active = fresh.active && (fresh.anygood || fresh.playing[ch]);
    }

    // A last note rings on when it sounds past its written length by more
    // than the one frame in which a tune whose files end with a line end
    // closes.
    for (int ch = 0; ch < count; ++ch) {
        const bool voiced = waves::of(fresh.wavetype[ch]) != nullptr;
        const std::uint64_t length = std::max<std::uint64_t>(fresh.duration[ch], 1);
        const std::uint64_t end = eventstart[ch] + length;
        channels[ch].length = anyevent[ch] ? static_cast<std::int64_t>(end) : 0;
        channels[ch].ringson = voiced && anyevent[ch] && !fresh.resting[ch] && frame > end + 1;
    }
    return frame;
}

std::optional<fatalrun> wavelark::check(int ch) const {
    wavelark fresh(*this, false, false);
    auto readtoend = [&] {
        // Each call either starts an event, which takes at least one
        // character, or meets the end.
        while (fresh.good[ch]) {
            fresh.playing[ch] = false;
            fresh.readcommands(ch);
        }
    };
    try {
        readtoend();
        if (loop) {
            // The second pass, from the settings the first one left.
            fresh.loop = true;
            fresh.endofinput(ch);
            fresh.loop = false;
            readtoend();
        }
    } catch (const fatalrun& failure) {
        return failure;
    }
    return std::nullopt;
}
