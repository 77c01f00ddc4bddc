// Random valid tunes: every command, every wave type, lengths budgeted so a
// tune lasts a few seconds at most, and now and then the corner cases
// (period 0, run 0, empty files, files without a final line end).
#include "reference/gentune.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <string_view>

namespace reference {

namespace {

// Uniform draws from one fully specified engine, so a seed gives the same
// tune with every compiler and library.
class dice {
public:
    explicit dice(std::uint64_t seed) : engine(seed) {}
    // Keeps the top 53 bits of a 64-bit draw and scales by 2^-53, so the result is a double in [0,
    // 1) that never reaches 1; the largest draw gives (2^53 - 1) / 2^53.
    double unit() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
    // Since unit() is below 1, p of 1 or more is always true and p of 0 or less is never true.
    bool chance(double p) { return unit() < p; }
    // lo..hi inclusive.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        // The draw is taken modulo the count of values hi - lo + 1, e.g. between(0, 5) is lo plus
        // engine() % 6.
        return lo + static_cast<std::int64_t>(engine() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    template <class T>
    const T& pick(const std::vector<T>& options) {
        // The options must not be empty, since between(0, -1) would take a draw modulo 0.
        return options[static_cast<std::size_t>(between(0, std::int64_t(options.size()) - 1))];
    }
    char pickchar(std::string_view options) {
        return options[static_cast<std::size_t>(between(0, std::int64_t(options.size()) - 1))];
    }
    // An index drawn with the given weights.
    std::size_t weighted(const std::vector<int>& weights) {
        int total = 0;
        for (const int w : weights) total += w;
        // Walks the weights subtracting each from the roll; with weights {3, 1} the total is 4,
        // rolls 0 to 2 give index 0 and roll 3 gives index 1.
        auto roll = static_cast<int>(between(0, total - 1));
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (roll < weights[i]) return i;
            roll -= weights[i];
        }
        return weights.size() - 1;
    }

private:
    std::mt19937_64 engine;
};

// A command letter and its number, built by appending: GCC 12 warns
// wrongly (-Wrestrict) about a literal added to a temporary string.
std::string withnumber(std::string_view prefix, std::int64_t value) {
    std::string text(prefix);
    text += std::to_string(value);
    return text;
}

// The characters a comment body draws from; tab and carriage return are included but not a line
// end, so a comment ends only at the "\n" that next() appends.
constexpr std::string_view printable =
    "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789#-/~.()*;:!?,'\"\t\r";

// Semitones above "c" for a lowercase note letter; any other character, "b" included, gives 11.
int semitone(char letter) {
    switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    default: return 11;
    }
}

// The order matters: next() casts the index drawn from weightsof() back to this enum, so each
// weights vector needs 13 entries in this order.
enum command {
    note,
    raw,
    rest,
    unit,
    octave,
    volume,
    envelope,
    sweep,
    inflection,
    pan,
    partner,
    comment,
    blankline
};

// Command weights per kind, in the order of `command`.
std::vector<int> weightsof(tunekind kind) {
    // Each vector weights the commands for one kind, e.g. ring gives partner 10 of 75 and floor
    // gives sweep 20 of 86.
    switch (kind) {
    case tunekind::ring: return {30, 4, 4, 3, 5, 5, 3, 3, 3, 3, 10, 1, 1};
    case tunekind::sweep: return {30, 6, 3, 3, 5, 3, 3, 20, 3, 2, 1, 1, 1};
    case tunekind::shortnotes: return {40, 6, 8, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1};
    case tunekind::arpeggio: return {40, 2, 3, 2, 6, 4, 15, 2, 2, 2, 1, 1, 1};
    case tunekind::floor: return {30, 8, 3, 3, 5, 3, 4, 20, 3, 2, 1, 1, 1};
    default: return {30, 6, 6, 5, 5, 5, 5, 5, 4, 4, 3, 2, 2};
    }
}

// Triads for the arpeggio kind, each tone a letter with an optional "#" after it.
const std::vector<std::vector<std::string>> chords = {{"c", "e", "g"},  {"a", "c", "e"},
                                                      {"f", "a", "c"},  {"g", "b", "d"},
                                                      {"d", "f#", "a"}, {"e", "g#", "b"}};

class channelwriter {
public:
    // The budget is in frames, charged by length(); short notes get a smaller budget but a higher
    // command cap, since each event is only 1 to 20 frames.
    channelwriter(dice& rng, int index, int nch, tunekind kind)
        : rng(rng), index(index), nch(nch), kind(kind) {
        if (kind == tunekind::shortnotes) {
            budget = rng.between(2000, 30000);
            maxcommands = 3000;
        } else {
            budget = rng.between(5000, 130000);
            maxcommands = 400;
        }
        // Only some files get the deliberate corner cases (period 0, run 0),
        // so a disagreement there does not mask everything else.
        edgy = rng.chance(0.2);
        chord = rng.pick(chords);
    }

    // One file in about sixteen is empty; otherwise commands are appended until the frame budget
    // or the command cap is reached.
    std::string text() {
        if (rng.chance(0.06)) return "";
        std::string out;
        int commands = 0;
        if (rng.chance(0.3)) out += withnumber("; channel ", index) + "\n";
        // A ring partner is written first so the whole channel plays with it.
        if (kind == tunekind::ring && nch > 1) out += ringpartner() + " ";
        if (kind == tunekind::shortnotes) {
            unitlen = rng.between(1, 20);
            out += withnumber("l", unitlen) + " ";
        } else if (kind == tunekind::arpeggio) {
            unitlen = 441;
            out += "l441 ";
        }
        while (used < budget && commands < maxcommands) {
            out += next();
            // Uniform over six entries: two in six leave commands touching, two give one space,
            // one gives two spaces and one a line end.
            out += std::vector<std::string>{"", "", " ", " ", "  ", "\n"}[rng.between(0, 5)];
            ++commands;
        }
        // Below 0.15 the file ends in a comment without a line end; from 0.15 to 0.55 trailing
        // spaces and line ends are trimmed and one line end added; above that the trimmed text
        // ends with no line end.
        const double k = rng.unit();
        if (k < 0.15) {
            out += ";last line comment";  // no final line end
        } else {
            while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
            if (k < 0.55) out += "\n";
        }
        return out;
    }

private:
    // A number, sometimes with leading zeros.
    std::string num(std::int64_t value) {
        std::string s = std::to_string(value);
        // One or two leading zeros, eight times in a hundred.
        if (rng.chance(0.08)) s = std::string(static_cast<std::size_t>(rng.between(1, 2)), '0') + s;
        return s;
    }

    std::string letter(char c) {
        // Assumes c is a lowercase letter; about one letter in seven becomes uppercase.
        if (rng.chance(0.15)) c = static_cast<char>(c - 'a' + 'A');
        return std::string(1, c);
    }

    // Ten percent a bare ".", ten percent seven to ten nines, thirty percent a value from the
    // fixed list, the rest one to six random digits.
    std::string fraction() {
        const double k = rng.unit();
        if (k < 0.1) return ".";
        if (k < 0.2) {
            std::string nines = ".";
            nines.append(static_cast<std::size_t>(rng.between(7, 10)), '9');
            return nines;
        }
        if (k < 0.5)
            return rng.pick(std::vector<std::string>{".5", ".25", ".75", ".125", ".9", ".1", ".33",
                                                     ".0", ".05"});
        std::string s = ".";
        for (std::int64_t i = rng.between(1, 6); i > 0; --i) s += rng.pickchar("0123456789");
        return s;
    }

    // A length number (possibly absent) that stays within the budget.
    std::string length() {
        const std::int64_t left = std::max<std::int64_t>(0, budget - used);
        // The number of whole units still inside the budget; with the starting unit length of
        // 44100 and a budget of 5000, this is 0, so the event gets length 0 or no number.
        std::int64_t maxlen = unitlen != 0 ? left / unitlen : 0;
        // With unitlen 7, 20 / 7 caps the count at 2, keeping the event at 14 frames or fewer.
        if (kind == tunekind::shortnotes)  // events of 1 to 20 frames
            maxlen = std::min<std::int64_t>(maxlen, unitlen != 0 ? 20 / unitlen : 0);
        else if (kind == tunekind::arpeggio)
            maxlen = std::min<std::int64_t>(maxlen, 2);
        std::string text;
        std::int64_t n = 0;
        // n stays 0 here, so the command gets "0" or no number at all.
        if (rng.chance(0.1) || maxlen == 0) {
            if (rng.chance(0.5)) text.push_back('0');  // else no number at all
        } else {
            n = rng.between(1, std::min<std::int64_t>(maxlen, 12));
            text = num(n);
        }
        // Charges at least one frame even for a zero-length event, so the loop in text() always
        // moves toward its budget.
        used += std::max<std::int64_t>(1, unitlen * n);
        return text;
    }

    // Another channel, lower or higher; now and then none, or one that does
    // not exist.
    std::string ringpartner() {
        // With 85 percent a different channel, 10 percent the channel itself, 5 percent a number
        // from nch to 9 that names no channel; with one channel the first case is skipped.
        const double k = rng.unit();
        if (nch > 1 && k < 0.85) {
            // Drawing from nch - 1 values and stepping past index skips the channel itself; with
            // nch 3 and index 1, draws 0 and 1 become 0 and 2.
            std::int64_t other = rng.between(0, nch - 2);
            if (other >= index) ++other;
            return withnumber("*", other);
        }
        if (k < 0.95) return withnumber("*", index);
        return withnumber("*", rng.between(nch, 9));
    }

    // Envelopes for arpeggios, sweeps for floor and sweep kinds, and a general form for every
    // other case; each builds letter, optional "-", rise, "/" or "~", and run.
    std::string modulation(char which) {
        if (which == 'n' && kind == tunekind::arpeggio) {
            // Mostly falling envelopes, a few tremolos.
            const std::string neg = rng.chance(0.85) ? "-" : "";
            const char sep = rng.chance(0.8) ? '/' : '~';
            const std::int64_t rise = rng.between(1, 12);
            const std::int64_t run = sep == '/' ? rng.between(1, 200) : rng.between(20, 2000);
            return letter('n') + neg + num(rise) + sep + num(run);
        }
        if (which == 's' && kind == tunekind::floor) {
            // Mostly falling sweeps, fast enough to reach the floor within a
            // note; deep vibratos of either sign; now and then no rise or run.
            const double k = rng.unit();
            if (k < 0.6)
                return letter('s') + "-" + num(rng.between(1, 60)) + "/" + num(rng.between(1, 400));
            if (k < 0.75)
                return letter('s') + "-" + num(rng.between(100, 5000)) + "/" +
                       num(rng.between(1, 20000));
            if (k < 0.95) {
                const std::string neg = rng.chance(0.5) ? "-" : "";
                return letter('s') + neg + num(rng.between(50, 3000)) + "~" +
                       num(rng.between(1, 3000));
            }
            // Fixed odd forms: a rise of 0, a missing run, a run of 0, or a missing run after "~".
            return letter('s') +
                   rng.pick(std::vector<std::string>{"0/1", "-5/", "0~7", "-1/0", "3/1", "-2~"});
        }
        if (which == 's' && kind == tunekind::sweep) {
            // Shallow to very deep, glides to staircases.
            const std::string neg = rng.chance(0.4) ? "-" : "";
            const char sep = rng.pickchar("/~");
            const double j = rng.unit();
            const std::int64_t rise = j < 0.6   ? rng.between(0, 50)
                                      : j < 0.9 ? rng.between(0, 400)
                                                : rng.between(0, 5000);
            const double k = rng.unit();
            std::string run;
            // Only edgy files get an empty run, which reads as a run of 0.
            if (edgy && k < 0.05)
                run = "";
            else if (k < 0.3)
                run = num(rng.between(1, 20));
            else if (k < 0.8)
                run = num(rng.between(1, 2000));
            else
                run = num(rng.between(2000, 50000));
            return letter('s') + neg + num(rise) + sep + run;
        }
        const std::string neg = rng.chance(0.4) ? "-" : "";
        std::int64_t rise = 0;
        if (which == 'n')
            rise = rng.chance(0.1) ? rng.between(0, 300) : rng.between(0, 60);
        else
            rise = rng.between(0, 50);
        // Five percent leave the rise out, so the number reader meets the separator at once.
        const std::string risetext = rng.chance(0.05) ? "" : num(rise);
        const char sep = rng.pickchar("/~");
        const double k = rng.unit();
        std::string run;
        if (edgy && k < 0.08)
            run = "";  // a run of 0
        else if (k < 0.3)
            run = num(rng.between(1, 20));
        else
            run = num(rng.between(1, 2000));
        return letter(which) + neg + risetext + sep + run;
    }

    std::string setting(command c) {
        switch (c) {
        case volume:
            if (rng.chance(0.05)) return letter('v');
            if (kind == tunekind::ring) return letter('v') + num(rng.between(100, 255));
            // Values above 255 exercise the modulo-256 store of the volume.
            return letter('v') + num(rng.between(0, 300));
        case envelope: return modulation('n');
        case sweep: return modulation('s');
        case inflection: return letter('i') + fraction();
        case pan: return letter('p') + fraction();
        default: {  // partner
            if (kind == tunekind::ring || kind == tunekind::everything) return ringpartner();
            const double k = rng.unit();
            // Outside ring and everything: a bare "*" with no number, a channel that does not
            // exist, or any channel including this one.
            if (k < 0.15) return "*";
            if (k < 0.25) return withnumber("*", rng.between(nch, 9));
            return withnumber("*", rng.between(0, nch - 1));
        }
        }
    }

    // For `everything`: several settings before a note.
    std::string prelude() {
        // Each of the six settings with even odds, always in this order.
        std::string out;
        for (const command c : {volume, envelope, sweep, inflection, pan, partner})
            if (rng.chance(0.5)) out += setting(c);
        return out;
    }

    std::string notecommand() {
        const std::string before = kind == tunekind::everything ? prelude() : "";
        char name = 'c';
        std::string acc;
        if (kind == tunekind::arpeggio) {
            // Arpeggios step through the current chord's tones in turn, so the notes cycle within
            // the triad.
            const std::string& tone = chord[static_cast<std::size_t>(arp++) % chord.size()];
            if (rng.chance(0.05)) chord = rng.pick(chords);
            name = tone[0];
            acc = tone.substr(1);
        } else {
            name = rng.pickchar("cdefgab");
            // Zero accidentals three times in seven, one twice, two or three once each; mixed "#"
            // and "-" can cancel.
            const std::int64_t count = rng.pick(std::vector<std::int64_t>{0, 0, 0, 1, 1, 2, 3});
            for (std::int64_t i = 0; i < count; ++i) acc += rng.pickchar("#-");
        }
        const auto sharps = std::count(acc.begin(), acc.end(), '#');
        const auto flats = std::count(acc.begin(), acc.end(), '-');
        // The same index the note command computes; octavenow 0 to 6 and semitone 0 to 11 keep the
        // plain note within 0 to 83, so dropping the accidentals always makes the note valid, e.g.
        // octave 6 "b#" gives 84 and becomes "b".
        const std::int64_t idx = octavenow * 12 + semitone(name) + sharps - flats;
        if (idx < 0 || idx > 83) acc.clear();
        return before + letter(name) + acc + length();
    }

    std::string next() {
        const auto c = static_cast<command>(rng.weighted(weightsof(kind)));
        switch (c) {
        case note: return notecommand();
        case raw: {
            const double k = rng.unit();
            std::string period;
            // Edgy files sometimes give period 0 or no period; floor keeps periods short; small
            // periods skip num() and so get no leading zeros.
            if (edgy && k < 0.05)
                period = rng.chance(0.5) ? "0" : "";  // a cycle of 0
            else if (kind == tunekind::floor)
                period = num(rng.between(1, 200));
            else if (k < 0.15)
                period = std::to_string(rng.between(1, 10));
            else
                period = num(rng.between(1, 3000));
            return letter('w') + "(" + period + ")" + length();
        }
        case rest: return letter('r') + length();
        case unit:
            // The new unit length is kept so later length() calls budget with it.
            if (kind == tunekind::shortnotes)
                unitlen = rng.between(1, 20);
            else if (kind == tunekind::arpeggio)
                unitlen = rng.pick(std::vector<std::int64_t>{147, 220, 294, 441, 441, 441, 588});
            else
                unitlen = rng.between(100, 8000);
            return letter('l') + num(unitlen);
        case octave:
            // Tracked so notecommand() can keep pitch indices in range; floor stays in the higher
            // octaves.
            octavenow = kind == tunekind::floor ? rng.between(3, 6) : rng.between(0, 6);
            return letter('o') + num(octavenow);
        case comment: {
            std::string text = ";";
            // Zero to twenty characters, ended by a line end so the comment does not swallow the
            // next command.
            for (std::int64_t i = rng.between(0, 20); i > 0; --i) text += rng.pickchar(printable);
            return text + "\n";
        }
        case blankline: return std::string(static_cast<std::size_t>(rng.between(1, 3)), '\n');
        default: return setting(c);  // volume, envelope, sweep, inflection, pan, partner
        }
    }

    dice& rng;
    int index;
    int nch;
    tunekind kind;
    // The last octave written, 3 until an "o" command.
    std::int64_t octavenow = 3;
    // The last unit length written; the general kinds keep 44100 until an "l" command.
    std::int64_t unitlen = 44100;
    std::int64_t budget = 0;
    // Frames charged so far against budget.
    std::int64_t used = 0;
    int maxcommands = 400;
    // Chosen once per channel in the constructor; enables the empty periods and runs.
    bool edgy = false;
    std::vector<std::string> chord;
    // Counts arpeggio notes written, selecting the chord tone.
    int arp = 0;
};

}  // namespace

const std::vector<tunekind>& allkinds() {
    static const std::vector<tunekind> kinds = {
        tunekind::general,  tunekind::ring,       tunekind::sweep, tunekind::shortnotes,
        tunekind::arpeggio, tunekind::everything, tunekind::floor};
    return kinds;
}

// The shortnotes kind is spelled "short".
std::string kindname(tunekind kind) {
    switch (kind) {
    case tunekind::general: return "general";
    case tunekind::ring: return "ring";
    case tunekind::sweep: return "sweep";
    case tunekind::shortnotes: return "short";
    case tunekind::arpeggio: return "arpeggio";
    case tunekind::floor: return "floor";
    default: return "everything";
    }
}

tunefiles gentune(std::uint64_t seed, tunekind kind) {
    // Each kind its own sequence of tunes.
    dice rng(seed * 8 + static_cast<std::uint64_t>(kind));
    int nch = 0;
    std::vector<std::int64_t> waves;
    // Ring leans toward wave types 1, 3 and 4; short notes use 0 to 4; other kinds now and then
    // write -1, a wave type the mixer plays as silence.
    if (kind == tunekind::ring) {
        nch = static_cast<int>(rng.between(2, 4));
        for (int c = 0; c < nch; ++c)
            waves.push_back(rng.pick(std::vector<std::int64_t>{1, 3, 4, 1, 3, 4, 0, 2}));
    } else if (kind == tunekind::shortnotes) {
        nch = 4;
        for (int c = 0; c < nch; ++c) waves.push_back(rng.between(0, 4));
    } else {
        nch = static_cast<int>(rng.between(1, 4));
        for (int c = 0; c < nch; ++c) waves.push_back(rng.chance(0.05) ? -1 : rng.between(0, 4));
    }
    tunefiles files;
    // The channel count, then each wave type after a random whitespace separator, then an optional
    // line end.
    files.index = std::to_string(nch);
    for (int c = 0; c < nch; ++c)
        files.index += rng.pick(std::vector<std::string>{" ", "\n", "  ", "\t", " \n"}) +
                       std::to_string(waves[static_cast<std::size_t>(c)]);
    files.index += rng.pick(std::vector<std::string>{"\n", "", " \n"});
    // Writers run in channel order on the one shared engine, so every draw, and thus the whole
    // tune, follows from the seed.
    for (int c = 0; c < nch; ++c) files.channels.push_back(channelwriter(rng, c, nch, kind).text());
    return files;
}

void writetune(const tunefiles& files, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // Binary mode writes the "\r" and "\n" characters unchanged.
    std::ofstream(dir / "channels.txt", std::ios::binary) << files.index;
    for (std::size_t c = 0; c < files.channels.size(); ++c)
        std::ofstream(dir / (withnumber("channel", std::int64_t(c)) + ".wlk"), std::ios::binary)
            << files.channels[c];
}

}  // namespace reference
