// Reading a tune's notation without rendering: its length in frames, where
// each channel's notation runs out, and each channel's first error. No
// generator runs: events only count their frames, in the same command
// phases and spans as rendering, so the length is the one rendering gives.
#include <algorithm>
#include <string_view>

#include "renderer/wavelark.h"
#include "renderer/wavetypes.h"

namespace {

constexpr int highestvolume = 255;

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits of a number as written stand for more than `most`,
// however many of them there are.
bool over(std::string_view digits, int most) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    const std::string most_written = std::to_string(most);
    if (digits.size() != most_written.size()) return digits.size() > most_written.size();
    return digits > std::string_view(most_written);
}

lint lintat(lint::kind what, int ch, const commandseen& c, std::string message) {
    return {what,           ch,     c.line, c.character,       c.endline,
            c.endcharacter, c.from, c.to,   std::move(message)};
}

}  // namespace

std::string clocktext(std::int64_t frames) {
    const std::int64_t ms = frames * 1000 / samplerate;
    const std::int64_t seconds = ms / 1000 % 60;
    const std::int64_t milliseconds = ms % 1000;
    return std::to_string(ms / 60000) + ':' + (seconds < 10 ? "0" : "") + std::to_string(seconds) +
           '.' + (milliseconds < 100 ? "0" : "") + (milliseconds < 10 ? "0" : "") +
           std::to_string(milliseconds);
}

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

std::optional<fatalrun> wavelark::survey(
    int ch, const std::function<void(const commandseen&, const wavelark&)>& seen) const {
    wavelark fresh(*this, false, false);
    const notationfile& file = fresh.channelfile[ch];
    // Each event starts where the one before it ended: its length, and at
    // least the one frame an event of no length lasts.
    std::int64_t clock = 0;
    try {
        while (fresh.good[ch]) {
            commandseen c;
            c.letter = lcase(fresh.curchar[ch]);
            c.line = fresh.linenum[ch];
            c.character = fresh.charnum[ch];
            c.from = file.read() - 1;
            fresh.playing[ch] = false;
            fresh.dispatch(ch);
            if (c.letter == ' ' || c.letter == '\n' || c.letter == ';') continue;
            c.to = fresh.good[ch] ? file.read() - 1 : file.read();
            c.endline = fresh.linenum[ch];
            c.endcharacter = fresh.charnum[ch];
            c.event = fresh.playing[ch];
            c.start = clock;
            if (c.event) {
                c.length = fresh.duration[ch];
                clock += std::max<std::int64_t>(c.length, 1);
            }
            seen(c, fresh);
        }
    } catch (const fatalrun& failure) {
        return failure;
    }
    return std::nullopt;
}

std::size_t wavelark::lints(std::vector<lint>& out, std::size_t capacity) const {
    out.clear();
    std::size_t total = 0;
    auto add = [&](lint found) {
        if (out.size() < capacity) out.push_back(std::move(found));
        ++total;
    };
    bool clean = true;
    std::vector<std::optional<commandseen>> lastevent(static_cast<std::size_t>(numchannels));
    for (int ch = 0; ch < numchannels; ++ch) {
        const std::string& text = *channelfile[ch].text();
        const std::optional<fatalrun> failure =
            survey(ch, [&](const commandseen& c, const wavelark& state) {
                const std::string written = text.substr(c.from, c.to - c.from);
                if (c.event) {
                    lastevent[ch] = c;
                    if (!isdigit(written.back()))
                        add(lintat(lint::nolength, ch, c,
                                   written + " has no length: it lasts one frame"));
                } else if (c.letter == 'v' &&
                           over(std::string_view(written).substr(1), highestvolume)) {
                    add(lintat(lint::volumewraps, ch, c,
                               written + " wraps around to volume " +
                                   std::to_string(state.notes[ch].volume) + ": the most is " +
                                   std::to_string(highestvolume)));
                } else if (c.letter == '*' && state.partner[ch] >= numchannels) {
                    add(lintat(lint::nopartner, ch, c,
                               written + " names channel " + std::to_string(state.partner[ch]) +
                                   ", which the tune does not have: no ring modulation"));
                }
            });
        clean = clean && !failure;
    }
    // A tune that stops at an error, or loops, has no length to compare.
    if (!clean || loop) return total;
    std::vector<channellength> lengths;
    const std::uint64_t end = measure(lengths);
    std::int64_t longest = 0;
    for (const channellength& c : lengths) longest = std::max(longest, c.length);
    for (int ch = 0; ch < numchannels; ++ch) {
        if (!lastevent[ch]) continue;
        const commandseen& last = *lastevent[ch];
        const channellength& c = lengths[ch];
        if (c.length < longest)
            add(lintat(lint::shorter, ch, last,
                       "its last event ends at frame " + std::to_string(c.length) + " (" +
                           clocktext(c.length) + "), the longest channel's at frame " +
                           std::to_string(longest) + " (" + clocktext(longest) + ")"));
        if (c.ringson)
            add(lintat(lint::ringson, ch, last,
                       "its last note goes on sounding from frame " + std::to_string(c.length) +
                           " to the end of the tune at frame " + std::to_string(end) +
                           "; end the channel with a rest"));
    }
    return total;
}
