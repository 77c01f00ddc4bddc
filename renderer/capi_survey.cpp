// The C entry points that read a tune without rendering it: wavelark_frames,
// wavelark_check, wavelark_commands and wavelark_survey, and wavelark_clock.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>

#include "renderer/capi.h"
#include "renderer/pitches.h"
#include "score/score.h"

namespace {

// A note's place in the pitch table, found from its period: the table's
// periods fall from each entry to the next.
int pitchof(std::int32_t period) {
    // An exact, linear search: a period that matches no entry gives -1.
    const auto at =
        std::find(pitcharray.begin(), pitcharray.end(), static_cast<std::uint32_t>(period));
    return at == pitcharray.end() ? -1 : static_cast<int>(at - pitcharray.begin());
}

bool namednote(char letter) { return std::strchr("cdefgab", letter) != nullptr; }

// Joins a surveyed command with channel ch's state as the survey hands it over: the note's period,
// volume, envelope, sweep and flags, plus the channel's unit, octave, pan and partner.
wavelark_command commandof(const commandseen& c, const wavelark& state, int ch) {
    const wavelark::notespec& n = state.notes[ch];
    wavelark_command out{};
    out.letter = c.letter;
    out.event = c.event ? 1 : 0;
    out.line = c.line;
    out.character = c.character;
    out.end_line = c.endline;
    out.end_character = c.endcharacter;
    out.start = c.start;
    out.length = c.length;
    // Only events of a lettered note get a pitch; other letters and non-events get -1 even though
    // period is still filled.
    out.pitch = c.event && namednote(c.letter) ? pitchof(n.period) : -1;
    out.period = n.period;
    out.unit = state.unitlen[ch];
    out.octave = state.octave[ch];
    out.volume = n.volume;
    out.envelope_rise = n.envrise;
    out.envelope_run = n.envrun;
    out.tremolo = n.tremolo ? 1 : 0;
    out.sweep_rise = n.sweeprise;
    out.sweep_run = n.sweeprun;
    out.vibrato = n.vibrato ? 1 : 0;
    out.inflection = n.inflection;
    out.pan = state.pan[ch];
    out.partner = state.partner[ch];
    const int p = state.partner[ch];
    // A partner outside 0..numchannels-1 reports wave 0.
    out.partner_wave = p >= 0 && p < state.numchannels ? state.wavetype[p] : 0;
    return out;
}

}  // namespace

extern "C" {

// Returns the tune's length in frames, or -1 with error filled; channels, when not null, gets one
// entry per measured channel, so it needs room for every channel.
int64_t wavelark_frames(wavelark_tune* tune, wavelark_channel_info* channels,
                        wavelark_error* error) {
    if (tune == nullptr) {
        capi::report(capi::argumenterror("wavelark_frames", "tune is NULL"), error);
        return -1;
    }
    // A tune that failed earlier reports that same failure again instead of measuring.
    if (tune->failure) {
        capi::report(*tune->failure, error);
        return -1;
    }
    // Measuring works on a copy: an error there leaves the tune as it was.
    return capi::guarded<std::int64_t>(nullptr, error, -1, [&] {
        std::vector<channellength> lengths;
        const std::uint64_t length = tune->renderer->measure(lengths);
        for (std::size_t ch = 0; channels != nullptr && ch < lengths.size(); ++ch)
            channels[ch] = {lengths[ch].inputend, lengths[ch].ringson ? 1 : 0, lengths[ch].length};
        // Success clears error, so no earlier report stays in it.
        capi::clear(error);
        return static_cast<std::int64_t>(length);
    });
}

// Checks each channel alone and returns how many failed; errors, when given, is indexed by channel
// and needs numchannels entries. A thrown error counts as a failure through guarded's fallback of
// true.
int wavelark_check(wavelark_tune* tune, wavelark_error* errors) {
    if (tune == nullptr) return -1;
    int failing = 0;
    for (int ch = 0; ch < tune->renderer->numchannels; ++ch) {
        wavelark_error* error = errors != nullptr ? &errors[ch] : nullptr;
        const bool failed = capi::guarded<bool>(nullptr, error, true, [&] {
            const std::optional<fatalrun> first = tune->renderer->check(ch);
            if (first) {
                capi::report(*first, error);
                return true;
            }
            capi::clear(error);
            return false;
        });
        failing += failed ? 1 : 0;
    }
    return failing;
}

// Works like snprintf: returns the full text length and writes a cut, NUL-ended copy. With a
// 7-character text and size 5, four characters and a NUL are written and 7 is returned; size 0
// writes nothing.
int wavelark_clock(int64_t frames, char* out, size_t size) {
    if (frames < 0 || out == nullptr) return -1;
    const std::string text = clocktext(frames);
    if (size > 0) {
        const std::size_t length = std::min(text.size(), size - 1);
        std::memcpy(out, text.data(), length);
        out[length] = '\0';
    }
    return static_cast<int>(text.size());
}

long wavelark_commands(wavelark_tune* tune, int channel, int first_line, int last_line,
                       wavelark_command* out, size_t capacity) {
    if (tune == nullptr || channel < 0 || channel >= tune->renderer->numchannels) return -1;
    if (out == nullptr) capacity = 0;
    return capi::guarded<long>(nullptr, nullptr, -1, [&] {
        long found = 0;
        const auto& s = tune->renderer->score;
        tune->renderer->survey(channel, [&](const commandseen& c, const wavelark& state) {
            wavelark_command command = commandof(c, state, channel);
            // A score's commands stand where they are in the score, with
            // their bar and beat.
            if (s) {
                // locate turns the command's position in the channel text into an offset in the
                // score's source.
                const std::size_t from = s->locate(channel, c.from).offset;
                // What the compiling wrote in (the unit of a note in
                // beats) is no command of the score.
                const std::string& text = *s->source;
                if (from >= text.size() ||
                    std::tolower(static_cast<unsigned char>(text[from])) != c.letter)
                    return;
                std::tie(command.line, command.character) = s->linecharacter(from);
                std::tie(command.end_line, command.end_character) =
                    s->linecharacter(s->locate(channel, c.to).offset);
                const auto& beats = s->parts[static_cast<std::size_t>(channel)].beats;
                // lower_bound needs the part's beat marks sorted by start; a bar and beat are
                // given only to an event that starts exactly on a mark, and the beat is shown
                // counting from 1.
                const auto at = std::lower_bound(
                    beats.begin(), beats.end(), c.start,
                    [](const score::beatmark& m, std::int64_t start) { return m.start < start; });
                if (c.event && at != beats.end() && at->start == c.start) {
                    command.bar = static_cast<int>(at->bar);
                    command.beat = 1 + at->beat;
                }
            }
            // The line range is tested after the move to score positions, so for a score tune it
            // is in score lines.
            if (command.line < first_line || command.line > last_line) return;
            if (static_cast<std::size_t>(found) < capacity) out[found] = command;
            ++found;
        });
        return found;
    });
}

// Returns the total number of lints, which may exceed the entries written; capacity is passed on
// to lints, and a null out makes it 0.
long wavelark_survey(wavelark_tune* tune, wavelark_lint* out, size_t capacity) {
    if (tune == nullptr) return -1;
    if (out == nullptr) capacity = 0;
    return capi::guarded<long>(nullptr, nullptr, -1, [&] {
        std::vector<lint> found;
        const std::size_t total = tune->renderer->lints(found, capacity);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const lint& l = found[i];
            wavelark_lint& o = out[i];
            // Zeroing first leaves the message NUL-ended after copying at most sizeof o.message -
            // 1 bytes, and every field not set below at zero.
            o = wavelark_lint{};
            o.kind = l.what;
            o.channel = l.channel;
            o.line = l.line;
            o.character = l.character;
            o.end_line = l.endline;
            o.end_character = l.endcharacter;
            // A score's lints stand where their commands are in the score.
            if (const auto& s = tune->renderer->score) {
                std::tie(o.line, o.character) =
                    s->linecharacter(s->locate(l.channel, l.from).offset);
                std::tie(o.end_line, o.end_character) =
                    s->linecharacter(s->locate(l.channel, l.to).offset);
            }
            const std::size_t length = std::min(l.message.size(), sizeof o.message - 1);
            std::memcpy(o.message, l.message.data(), length);
        }
        return static_cast<long>(total);
    });
}

}  // extern "C"
