#include "driver/info.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/blockrender.h"
#include "driver/frametime.h"
#include "driver/solomute.h"
#include "driver/streams.h"
#include "driver/tune.h"
#include "driver/wavheader.h"

namespace {

// Frames rendered at once by every render of the report.
constexpr std::size_t stretchframes = std::size_t{1} << 14;

// The largest and the smallest positive gain a float holds.
constexpr float largestgain = std::numeric_limits<float>::max();
constexpr float smallestgain = std::numeric_limits<float>::denorm_min();

// A render of the report that the library could not finish: its error is
// printed and the run ends with status 1.
struct renderfailure {
    wavelark_error error;
};

// What a render of the whole tune at one gain gives.
struct loudness {
    std::uint64_t wrapped = 0;  // values that wrapped
    // The peak of each side, left and right: the largest value for 8-bit,
    // the largest magnitude for 16-bit; valid only for a render that went
    // to the end.
    std::array<std::int32_t, 2> peak{};
};

// Renders `tune` from where it stands to its end at `gain`, in memory. With
// `tofirstwrap`, stops at the first stretch that wraps: the count is then
// above 0, and the peaks say nothing.
loudness measure(wavelark_tune* tune, const settings& run, float gain, bool tofirstwrap) {
    blockrender stretch(run.sixteen, stretchframes);
    loudness found;
    wavelark_error error{};
    while (!wavelark_ended(tune)) {
        const long frames = stretch.render(tune, stretchframes, gain, error);
        if (frames < 0) throw renderfailure{error};
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(frames); ++i) {
            const std::int32_t v = stretch.value(i);
            std::int32_t& peak = found.peak[i % 2];
            peak = std::max(peak, run.sixteen ? std::abs(v) : v);
        }
        if (tofirstwrap && wavelark_wrapped(tune) > 0) break;
    }
    found.wrapped = wavelark_wrapped(tune);
    return found;
}

// The same from the tune's first frame: every probe of the safe gain starts
// the one snapshot of the notation again, with the same channels heard, so
// that every figure of the report describes the same tune even when its
// files are edited meanwhile.
loudness measurefromstart(wavelark_tune* tune, const settings& run, float gain, bool tofirstwrap) {
    if (wavelark_rewind(tune) != 0) {
        wavelark_error error{};
        error.status = WAVELARK_ERROR_MEMORY;
        error.stream = 2;
        error.channel = error.line = error.character = -1;
        std::snprintf(error.message, sizeof error.message, "wavelark: out of memory");
        throw renderfailure{error};
    }
    return measure(tune, run, gain, tofirstwrap);
}

// A gain as the shortest decimal that reads back as the same float, so that
// it can be given to -g as printed.
std::string gaintext(float gain) {
    std::array<char, 32> text{};
    const auto [end, failed] = std::to_chars(text.data(), text.data() + text.size(), gain);
    if (failed != std::errc{}) return std::to_string(gain);
    return {text.data(), end};
}

// The value at which a side wraps: 256 for 8-bit, 32768 (either way) for
// 16-bit.
double wraplimit(bool sixteen) { return sixteen ? 32768.0 : 256.0; }

// How the search for a safe gain ended.
enum class safety {
    found,        // the largest gain found that does not wrap, next to one that does
    neverwraps,   // not even the largest gain wraps
    alwayswraps,  // even the smallest gain wraps
};

struct safegain {
    safety outcome = safety::found;
    float gain = 0;  // found: the gain; otherwise the gain tried last
    loudness there;  // found: the render once more at that gain
};

// Bisects over positive float gains for the largest one that does not wrap:
// between a gain that does not wrap and one that does, until the two are
// neighbouring floats, on the floats' bit patterns (ordered as the values
// are). A wrap is not always monotonic in the gain, so the gain found is
// the largest found, not always the largest there is. `chosen` is the
// render at the run's gain, when that gain is positive.
safegain findsafegain(wavelark_tune* tune, const settings& run,
                      const std::optional<loudness>& chosen) {
    struct probe {
        float gain;
        loudness result;
    };
    std::optional<probe> below;  // the largest gain known not to wrap
    std::optional<float> above;  // the smallest gain known to wrap, above `below`
    safegain search;
    auto learn = [&](float gain, const loudness& result) {
        if (result.wrapped > 0)
            above = gain;
        else
            below = probe{gain, result};
    };
    auto trygain = [&](float gain) { learn(gain, measurefromstart(tune, run, gain, true)); };
    // Where a render that peaked at `p` would reach the wrap, had the mix
    // scaled exactly with the gain; and how far the cuts of its sums can
    // move that, relative to it.
    auto estimate = [&](const probe& p) {
        const std::int32_t peak = std::max(p.result.peak[0], p.result.peak[1]);
        const double gain = static_cast<double>(p.gain) * wraplimit(run.sixteen) / peak;
        return std::min(gain, static_cast<double>(largestgain));
    };
    auto margin = [&](const probe& p) {
        const std::int32_t peak = std::max(p.result.peak[0], p.result.peak[1]);
        return std::clamp(8.0 / peak, 1.0 / 4096, 0.5);
    };

    if (chosen) learn(run.gain, *chosen);

    // A gain that wraps, above the one known not to: just past where the
    // peak says the wrap begins, and further each time that falls short.
    for (double widen = 1; !above;) {
        if (below && below->gain == largestgain) {
            search.outcome = safety::neverwraps;
            search.gain = largestgain;
            return search;
        }
        double next = 1.0;
        if (below) {
            const bool silent = std::max(below->result.peak[0], below->result.peak[1]) == 0;
            next = silent ? static_cast<double>(below->gain) * 65536
                          : std::max(estimate(*below), static_cast<double>(below->gain)) *
                                (1 + margin(*below) * widen);
            next = std::min(next, static_cast<double>(largestgain));
            widen *= 16;
        }
        float gain = static_cast<float>(next);
        if (below && gain <= below->gain) gain = std::nextafter(below->gain, largestgain);
        trygain(gain);
    }
    // A gain that does not wrap, below the one known to.
    while (!below) {
        if (*above == smallestgain) {
            search.outcome = safety::alwayswraps;
            search.gain = smallestgain;
            return search;
        }
        trygain(std::max(*above / 256, smallestgain));
    }
    // Down to neighbouring floats. Whenever the peak of the largest gain
    // without a wrap tells where the wrap begins more closely than the
    // bracket does, the gains just above and below that come first: far
    // fewer renders than halving the bracket all the way.
    float estimatedfrom = 0;
    for (;;) {
        const auto low = std::bit_cast<std::uint32_t>(below->gain);
        const auto high = std::bit_cast<std::uint32_t>(*above);
        if (high - low <= 1) break;
        const bool loud = std::max(below->result.peak[0], below->result.peak[1]) > 0;
        if (loud && below->gain != estimatedfrom) {
            estimatedfrom = below->gain;
            const double e = estimate(*below);
            const double m = margin(*below);
            const double width = static_cast<double>(*above) - below->gain;
            if (2 * m * e < width / 8) {
                for (const double guess : {e * (1 + m), e * (1 - m)}) {
                    const auto gain = static_cast<float>(guess);
                    if (gain > below->gain && gain < *above) trygain(gain);
                }
                continue;
            }
        }
        trygain(std::bit_cast<float>(low + (high - low) / 2));
    }
    // Once more, to show it.
    search.gain = below->gain;
    search.there = measurefromstart(tune, run, search.gain, false);
    return search;
}

// The width of the report's labels, "safe gain" and the like, with the
// blanks after them.
constexpr std::size_t labelwidth = 12;

std::string label(const std::string& text) {
    return text + std::string(labelwidth - std::min(labelwidth - 1, text.size()), ' ');
}

std::string padleft(const std::string& text, std::size_t width) {
    return std::string(width - std::min(width, text.size()), ' ') + text;
}

// Lines set in columns two blanks apart, each column as wide as its widest
// cell and the first as wide as a label.
class table {
public:
    void row(std::vector<std::string> cells) { rows.push_back(std::move(cells)); }
    void print(std::ostream& out) const {
        std::vector<std::size_t> width;
        for (const auto& cells : rows) {
            width.resize(std::max(width.size(), cells.size()), 0);
            for (std::size_t c = 0; c < cells.size(); ++c)
                width[c] = std::max(width[c], cells[c].size());
        }
        if (!width.empty()) width[0] = std::max(width[0], labelwidth - 2);
        for (const auto& cells : rows) {
            std::string line;
            for (std::size_t c = 0; c < cells.size(); ++c)
                line += cells[c] + std::string(width[c] - cells[c].size() + 2, ' ');
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out << line << '\n';
        }
    }

private:
    std::vector<std::vector<std::string>> rows;
};

// Frame counts of one column, each as "1428840 frames  0:32.400" with the
// numbers and the times aligned on the right.
class framescolumn {
public:
    void add(std::int64_t frames) {
        numberwidth = std::max(numberwidth, std::to_string(frames).size());
        clockwidth = std::max(clockwidth, clocktime(frames).size());
    }
    std::string cell(std::int64_t frames) const {
        return padleft(std::to_string(frames), numberwidth) + " frames  " +
               padleft(clocktime(frames), clockwidth);
    }

private:
    std::size_t numberwidth = 0;
    std::size_t clockwidth = 0;
};

void printlengths(std::ostream& out, const settings& run, std::int64_t frames) {
    const auto blockframes = static_cast<std::int64_t>(run.blocklen / 2);
    const std::int64_t blocks = (frames + blockframes - 1) / blockframes;
    framescolumn column;
    column.add(frames);
    column.add(blocks * blockframes);
    std::ostringstream inblocks;
    inblocks << '(' << counted(static_cast<std::uint64_t>(blocks), "block") << " of "
             << counted(static_cast<std::uint64_t>(blockframes), "frame") << ')';
    table t;
    t.row({"length", column.cell(frames)});
    const std::uint64_t framebytes = run.sixteen ? 4 : 2;
    if (wavdatabytes(static_cast<std::uint64_t>(frames), static_cast<std::uint64_t>(blockframes),
                     framebytes))
        t.row({"in the WAV", column.cell(blocks * blockframes), inblocks.str()});
    else
        t.row({"in the WAV", "none: " + toolongforwav()});
    t.print(out);
}

void printchannels(std::ostream& out, const settings& run,
                   const std::vector<wavelark_channel_info>& channels) {
    const bool choosing = run.solo || run.mute;
    framescolumn ends;
    framescolumn notes;
    for (const wavelark_channel_info& info : channels) {
        if (info.input_end >= 0) ends.add(info.input_end);
        notes.add(info.length);
    }
    table t;
    t.row({"channel", "notation ends", "written length", "last note"});
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const wavelark_channel_info& info = channels[c];
        std::string name = std::to_string(c);
        if (choosing && !sounds(run, static_cast<int>(c))) name += " (muted)";
        std::string last = "ends as written";
        if (info.length == 0) last = "no notes";
        if (info.rings_on != 0)
            last = "rings on to the end of the tune: end the channel with a rest";
        t.row({name, info.input_end >= 0 ? ends.cell(info.input_end) : "never",
               notes.cell(info.length), last});
    }
    t.print(out);
}

std::string percent(std::int32_t value, double full) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "(%.1f%%)", 100.0 * value / full);
    return text.data();
}

void printpeaks(std::ostream& out, const settings& run, const loudness& at) {
    const double full = run.sixteen ? 32768.0 : 255.0;
    const std::string of = run.sixteen ? " of 32768" : " of 255";
    const std::size_t width =
        std::max(std::to_string(at.peak[0]).size(), std::to_string(at.peak[1]).size());
    table t;
    t.row({"peak", "left", padleft(std::to_string(at.peak[0]), width) + of,
           percent(at.peak[0], full)});
    t.row(
        {"", "right", padleft(std::to_string(at.peak[1]), width) + of, percent(at.peak[1], full)});
    t.print(out);
}

void printsafegain(std::ostream& out, const settings& run, const safegain& safe, bool wrapsnow) {
    const std::string indent(labelwidth, ' ');
    switch (safe.outcome) {
    case safety::neverwraps:
        out << label("safe gain") << "no limit found: not even -g " << gaintext(safe.gain)
            << ", the largest gain, makes a value wrap\n";
        return;
    case safety::alwayswraps:
        out << label("safe gain") << "none found: values wrap even at -g " << gaintext(safe.gain)
            << ", the smallest gain above 0\n"
            << label("to fix") << "lower the volumes (v) of the loudest channels\n";
        return;
    case safety::found: break;
    }
    out << label("safe gain") << "-g " << gaintext(safe.gain)
        << " is the largest gain found that does not wrap\n"
        << indent << "(rendered again at that gain: " << counted(safe.there.wrapped, "value")
        << " wrapped; peaks " << safe.there.peak[0] << " left, " << safe.there.peak[1]
        << " right)\n";
    if (!wrapsnow) return;
    out << label("to fix") << "render with -g " << gaintext(safe.gain)
        << ", or lower the volumes (v) of the loudest channels\n";
    if (!run.sixteen)
        out << indent << "(or render 16-bit, -16, which has far more room than 8-bit)\n";
}

}  // namespace

int inforeport(wavelark_tune* tune, const settings& run) {
    const int count = wavelark_channels(tune);
    std::vector<wavelark_channel_info> channels(static_cast<std::size_t>(std::max(count, 0)));
    wavelark_error error{};
    const std::int64_t frames = wavelark_frames(tune, channels.data(), &error);
    if (frames < 0) {
        printerror(error, run, tune);
        return fatalstatus;
    }
    // The peaks and the safe gain are for choosing the gain of a WAV; for a
    // tune no WAV can hold they would take hours of rendering to say
    // nothing.
    const bool fits =
        wavdatabytes(static_cast<std::uint64_t>(frames),
                     static_cast<std::uint64_t>(run.blocklen / 2), run.sixteen ? 4 : 2)
            .has_value();
    loudness chosen;
    safegain safe;
    try {
        if (fits) chosen = measure(tune, run, run.gain, false);
        // Only positive gains are searched: a gain at or below 0 says
        // nothing about them.
        const bool positive = run.gain > 0;
        if (fits)
            safe =
                findsafegain(tune, run, positive ? std::optional<loudness>(chosen) : std::nullopt);
    } catch (const renderfailure& failure) {
        printerror(failure.error, run, tune);
        return fatalstatus;
    }

    std::ostream& out = std::cout;
    errno = 0;
    out << label("tune") << run.tunedir << ": "
        << counted(static_cast<std::uint64_t>(count), "channel") << ", "
        << (run.sixteen ? "16-bit" : "8-bit") << ", -g " << gaintext(run.gain) << '\n';
    printlengths(out, run, frames);
    out << '\n';
    if (count > 0) {
        printchannels(out, run, channels);
        out << '\n';
    }
    if (!fits) {
        out << label("peak") << "not measured: no WAV file can hold the tune\n";
        return reportreached(out) ? 0 : fatalstatus;
    }
    printpeaks(out, run, chosen);
    const std::uint64_t values = 2 * static_cast<std::uint64_t>(frames);
    out << label("wrapped") << chosen.wrapped << " of " << counted(values, "value");
    if (chosen.wrapped > 0) out << ": where a sum wraps, the mix turns to noise";
    out << '\n';
    printsafegain(out, run, safe, chosen.wrapped > 0);
    // A report that reached nobody is a failure, as a help text is.
    return reportreached(out) ? 0 : fatalstatus;
}
