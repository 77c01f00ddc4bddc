// Compiling a score: its settings and sections, then each part, read the way
// the notation reads a channel file, with repeats and phrases expanded and
// musical lengths turned into frames from exact positions.
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>

#include "renderer/pitches.h"
#include "renderer/wavetypes.h"
#include "score/score.h"

namespace score {

namespace {

// A 128-bit integer for exact fractions, so products of two 64-bit values fit without overflow;
// `__extension__` keeps GCC and Clang quiet about the non-standard type.
__extension__ typedef __int128 wide;

// Frames in a whole note at one beat (a quarter note) a minute, in
// thousandths of a beat: 4 * 60 * 44100 * 1000.
constexpr std::int64_t wholenote = std::int64_t{4} * 60 * samplerate * 1000;
// Runs kept per part before positions are found by compiling again instead.
constexpr std::size_t runlimit = std::size_t{1} << 20;
// Bar lines per part whose frames are kept for comparing the parts.
constexpr std::size_t barlimit = std::size_t{1} << 20;
// Distinct ways of reaching a phrase (chains of uses) kept for the map; a
// score with more is mapped by compiling again.
constexpr std::size_t contextlimit = std::size_t{1} << 16;
// A frame unit ("l" with digits) below this many frames draws a warning suggesting the musical
// form l/N instead.
constexpr std::int64_t unitwarning = 100;

// Thrown to leave a part's compiling at its first error.
struct stopped {};

// An error of the score as a whole.
[[noreturn]] void refuse(const compiled& s, std::string message, std::size_t offset) {
    // Compiling stops outright here: the problem has context 0 and channel -1, since it belongs to
    // no part.
    throw s.error(problem{std::move(message), place{offset, 0}, -1});
}

// Euclid's algorithm on absolute values: gcd(12, 18) runs 12,18 → 18,12 → 12,6 → 6,0 and gives 6;
// gcd(0, b) is |b|.
wide gcd(wide a, wide b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const wide r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// An exact non-negative fraction.
struct fraction {
    // Numerator and denominator; the default 0/1 is position zero.
    wide n = 0;
    wide d = 1;
};

// sum reports nullopt rather than letting a numerator pass 2^120 or a denominator pass 2^62.
constexpr wide fractionbound = static_cast<wide>(1) << 120;
constexpr wide denominatorbound = static_cast<wide>(1) << 62;

// Denominators stay as they are while the unit does, and take the least
// common multiple when it changes; nothing is reduced, so that a run of
// notes in one unit costs additions only.
std::optional<fraction> sum(fraction a, fraction b) {
    // Same unit, same denominator: 3/8 + 5/8 stays 8/8, unreduced.
    if (a.d == b.d) {
        if (a.n + b.n > fractionbound) return std::nullopt;
        return fraction{a.n + b.n, a.d};
    }
    // Denominators stay below 2^62.
    const wide g = static_cast<wide>(
        std::gcd(static_cast<std::uint64_t>(a.d), static_cast<std::uint64_t>(b.d)));
    // The least common multiple, dividing before multiplying: 1/6 + 1/4 has g = 2, d = 6/2·4 = 12
    // and n = 1·2 + 1·3 = 5, giving 5/12.
    const wide d = a.d / g * b.d;
    if (d > denominatorbound) return std::nullopt;
    const wide n = a.n * (b.d / g) + b.n * (a.d / g);
    if (n > fractionbound) return std::nullopt;
    return fraction{n, d};
}

// The nearest whole number, halves rounded up; in 64 bits where that is
// enough, which is almost always.
std::int64_t nearest(fraction f) {
    // Below 2^61 both parts fit in 64 bits and 2n + d cannot overflow. Floor of (2n + d)/(2d)
    // rounds half up: 5/2 gives (10+2)/4 = 3, 7/3 gives 17/6 = 2.
    constexpr wide narrow = static_cast<wide>(1) << 61;
    if (f.n < narrow && f.d < narrow) {
        const auto n = static_cast<std::int64_t>(f.n);
        const auto d = static_cast<std::int64_t>(f.d);
        return (2 * n + d) / (2 * d);
    }
    return static_cast<std::int64_t>((2 * f.n + f.d) / (2 * f.d));
}

// Bytes a note or rest in beats usually gains when compiled: its unit in
// frames, "l" and about five digits, and "1" for its own digits.
constexpr std::uint64_t eventgrowth = 6;

// The letters that start an event in command (notes a to g, r and w); sizer counts eventgrowth
// more bytes for each.
bool eventletter(char c) {
    switch (lcase(c)) {
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'r':
    case 'w': return true;
    default: return false;
    }
}

// Characters of phrase and directive names.
bool namecharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t'; }
// Characters that end a command as a blank would.
bool structural(char c) { return c == '[' || c == ']' || c == '$' || c == '|' || c == '^'; }

std::string decimal(std::uint64_t n) {
    std::string s;
    s.append(std::to_string(n));
    return s;
}

// Tempo text from thousandths with trailing zeros dropped. Adding 1000 keeps leading zeros of the
// fraction: 120500 gives "120" and "1500" → "500" → "5", so "120.5"; 90050 gives "90.05".
std::string tempotext(std::int64_t thousandths) {
    std::string s = decimal(static_cast<std::uint64_t>(thousandths / 1000));
    std::int64_t rest = thousandths % 1000;
    if (rest != 0) {
        std::string digits = decimal(static_cast<std::uint64_t>(1000 + rest)).substr(1);
        while (digits.back() == '0') digits.pop_back();
        s.append(".");
        s.append(digits);
    }
    return s;
}

// A tempo: digits, and at most three more after a point, above 0; its
// value in thousandths. `end` gets the offset after it.
std::optional<std::int64_t> readtempo(std::string_view t, std::size_t at, std::size_t limit,
                                      std::size_t& end) {
    // The whole part is refused once it reaches tempobound, so it never overflows.
    std::int64_t whole = 0;
    std::size_t i = at;
    while (i < limit && digit(t[i])) {
        whole = whole * 10 + (t[i] - '0');
        if (whole >= tempobound) return std::nullopt;
        ++i;
    }
    // Digits must come first: ".5" is refused.
    if (i == at) return std::nullopt;
    std::int64_t fraction = 0;
    if (i < limit && t[i] == '.') {
        ++i;
        int places = 0;
        while (i < limit && digit(t[i])) {
            // A fourth decimal place is refused rather than rounded. A point with no digit after
            // it ("12.") is refused too.
            if (++places > 3) return std::nullopt;
            fraction = fraction * 10 + (t[i] - '0');
            ++i;
        }
        if (places == 0) return std::nullopt;
        // Scales to thousandths: "97.25" gives 25 → 250, and 97250 in all.
        for (; places < 3; ++places) fraction *= 10;
    }
    // `end` is set only on success.
    end = i;
    const std::int64_t value = whole * 1000 + fraction;
    // "0" or "0.000" is refused: a tempo must be above 0.
    if (value <= 0) return std::nullopt;
    return value;
}

// Where the compiled text of one part goes: its text and runs, or in a
// search only how far it has come and where a wanted offset comes from.
class emitter {
public:
    // Without `wanted` it writes the part's compiled text and its map of runs. With `wanted` it
    // writes nothing and only counts bytes until it finds where that compiled offset came from.
    explicit emitter(part& p, std::optional<std::size_t> wanted = std::nullopt)
        : target(p), wanted(wanted) {}

    std::size_t size() const { return length; }

    // Copied text maps byte for byte to its source; an empty or reversed range writes nothing.
    void copy(std::string_view source, std::size_t from, std::size_t to, std::size_t context) {
        if (to > from) put(source.substr(from, to - from), from, context, true);
    }
    void insert(std::string_view text, std::size_t at, std::size_t context) {
        put(text, at, context, false);
    }

    // In a search, the source offset and context of the wanted compiled offset, once it is passed.
    std::optional<place> found;
    // In a search, the phrase uses the text being written stands in.
    std::function<std::size_t()> live;
    // Drops the runs kept so far: positions are found by compiling again.
    void unmap() {
        target.mapped = false;
        target.runs.clear();
        target.runs.shrink_to_fit();
    }

private:
    void put(std::string_view text, std::size_t at, std::size_t context, bool copied) {
        // The limit is checked before anything is written. compile turns toolarge into an error of
        // the score; relocate ignores it.
        if (length + text.size() > expansionlimit) throw toolarge{};
        // The wanted offset falls inside this piece. Copied text maps to the matching source byte:
        // at length 10, copying from source 40, wanted offset 12 maps to 42. Inserted text maps to
        // the offset it stands for.
        if (wanted && !found && *wanted < length + text.size())
            found = place{copied ? at + (*wanted - length) : at, live ? live() : context};
        // A search counts length only and keeps no text or runs.
        if (!wanted) {
            // Grown by doubling up to the limit, never past it.
            std::string& compiled = target.text;
            // Reserving past capacity ourselves caps growth at expansionlimit, where append alone
            // could overshoot it.
            if (compiled.size() + text.size() > compiled.capacity())
                compiled.reserve(
                    std::min(std::max(2 * compiled.capacity(), compiled.size() + text.size()),
                             expansionlimit));
            compiled.append(text);
            keep(at, context, copied);
        }
        length += text.size();
    }
    // Called before length grows, so `length` is where this piece starts in the compiled text. A
    // run marks a compiled offset and the source offset it comes from.
    void keep(std::size_t at, std::size_t context, bool copied) {
        if (!target.mapped) return;
        std::vector<run>& runs = target.runs;
        // A piece that continues the last run adds no run. A copied run at compiled 100 from
        // source 40 is continued by a copy at length 105 from 45, but not by one from 50. Inserted
        // pieces continue a run only at the same source offset.
        if (!runs.empty()) {
            const run& last = runs.back();
            const std::size_t lastlength = length - last.compiled;
            if (last.context == context && last.copied == copied &&
                (copied ? last.source + lastlength == at : last.source == at))
                return;
        }
        // Past runlimit the part loses its map altogether rather than keeping a partial one.
        if (runs.size() >= runlimit) {
            unmap();
            return;
        }
        // Offsets and context are narrowed to 32 bits for each run.
        runs.push_back(run{static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(at),
                           static_cast<std::uint32_t>(context), copied});
    }

public:
    struct toolarge {};

private:
    part& target;
    std::optional<std::size_t> wanted;
    // Bytes emitted so far; counted in searches too, where nothing is written.
    std::size_t length = 0;
};

// What the notation reads at a place: its character, a blank where a
// command is ended by the score's own characters, or the end of the part.
struct looked {
    // False only at the end of a part's top level, where nothing follows. At the end of a phrase
    // or repeat the compiler adds a blank, so the end reads as a blank there.
    bool good;
    char c;
};

// The compiling of one part.
class partcompiler {
public:
    // `reference`: where each bar starts in the parts before, by the first
    // that has it; `bars` gets where this part's bars start. Searching
    // (`bars` null) keeps no map.
    partcompiler(compiled& s, int channel, emitter& out,
                 const std::vector<std::pair<std::size_t, int>>* reference,
                 std::vector<std::size_t>* bars)
        : s(s),
          t(*s.source),
          channel(channel),
          out(out),
          reference(reference),
          bars(bars),
          interning(bars != nullptr),
          tempo(s.tempo) {}

    // The chain of phrase uses being played, as a context of the score.
    std::size_t chain() {
        // Interns each use from outermost to innermost, each under its parent; with no uses the
        // context is 0, the score's top level. It interns even when `interning` is off, adding
        // contexts to `s`.
        std::size_t parent = 0;
        for (const auto& [phraseindex, at] : uses) parent = intern(phraseindex, at, parent);
        return parent;
    }

    // A stop means an error has already been written into the compiled text, and with fail also
    // onto the part; the part's compiling simply ends there.
    void run() {
        const part& p = s.parts[static_cast<std::size_t>(channel)];
        try {
            walk(p.begin, p.end, 0, true);
            flush();
        } catch (const stopped&) {
        }
    }

    // compile moves these into the score's warnings after the part.
    std::vector<problem> warnings;

private:
    // A note or rest whose compiled length waits on ties; flush writes it.
    struct event {
        std::size_t head = 0;  // the letter
        std::size_t headend = 0;
        std::size_t digits = 0;  // its length's digits
        std::size_t digitsend = 0;
        std::size_t context = 0;
        std::int64_t start = 0;  // its first frame
        bool musical = false;
        // Set by a tie, forcing the length to be written in frames.
        bool tied = false;
        bool rest = false;
    };
    // Text met while an event is pending. flush writes it after the event, because the event's
    // unit must come before the event's letter.
    struct held {
        std::size_t from;
        std::size_t to;
        std::size_t context;
        bool copied;
        std::string_view text;  // inserted text: always a literal
    };

    compiled& s;
    std::string_view t;
    int channel;
    emitter& out;
    const std::vector<std::pair<std::size_t, int>>* reference;
    std::vector<std::size_t>* bars;
    // True only when compiling with bar lists, not in a search. It goes false once contexts reach
    // contextlimit.
    bool interning;
    // At most one warning per part about bars that start elsewhere than in earlier parts.
    bool warnedbar = false;
    // A unit command met again through a repeat or phrase warns only once.
    std::vector<std::size_t> warnedunits;  // offsets of the l with a warning
    // The phrases being played, innermost last: each one's index and the
    // offset of the $ that plays it.
    std::vector<std::pair<std::size_t, std::size_t>> uses;

    // The notation's own state, as far as lengths and octaves need it.
    std::int32_t octave = 3;
    // The unit the compiled text has in force, so "l" is written only when an event needs another
    // one.
    std::uint32_t compiledunit = samplerate;
    // The unit of the last "l" with digits, modulo 2^32; it applies while division is 0.
    std::uint32_t frameunit = samplerate;
    std::int64_t division = 0;  // N of "l/N"; 0 while the unit is in frames
    // Time: the tempo, the frame where it took effect, and the exact
    // position since then.
    std::int64_t tempo;
    // Positions restart from `base` at each tempo change, so an exact fraction never mixes
    // denominators from two tempos.
    std::int64_t base = 0;
    fraction offset;
    // The bar being read.
    fraction barwhole;    // its musical length in whole notes
    // Holds every length in the bar, musical ones too, for comparing in frames once barinframes is
    // set.
    fraction barframes_;  // its exact length in frames
    bool barinframes = false;
    std::size_t barcount = 0;

    // At most one event waits at a time. Any command, repeat or phrase flushes it, so a tie must
    // follow its event with only blanks, comments or bar lines between.
    std::optional<event> pending;
    std::vector<held> heldtext;
    std::size_t depth = 0;

    // Rounded to the nearest frame: base 1000 with offset 441/2 gives 1000 + 221, since 220.5
    // rounds up.
    std::int64_t frame() const { return base + nearest(offset); }

    // Text that may stand between a note and its tie waits with the note.
    void copy(std::size_t from, std::size_t to, std::size_t context) {
        if (pending)
            heldtext.push_back({from, to, context, true, {}});
        else
            out.copy(t, from, to, context);
    }
    void insert(std::string_view text, std::size_t at, std::size_t context) {
        if (pending)
            heldtext.push_back({at, at, context, false, text});
        else
            out.insert(text, at, context);
    }

    [[noreturn]] void fail(std::string message, std::size_t at, std::size_t context) {
        // Flushing first puts everything before the error into the compiled text. sentinel records
        // the compiled size just before the "|" written at the error, and the error's place
        // carries the chain of phrase uses.
        flush();
        part& p = s.parts[static_cast<std::size_t>(channel)];
        p.error = problem{std::move(message), place{at, chain()}, channel};
        p.sentinel = out.size();
        out.insert("|", at, context);
        throw stopped{};
    }

    // An error of the notation at `at` in a command that starts at `from`:
    // the notation reads up to it and reports it itself.
    [[noreturn]] void notationerror(std::size_t from, std::size_t at, std::size_t end,
                                    std::size_t context, bool top) {
        // The compiled text ends at the offending character, so reading it meets that error at the
        // same character. A structural character is written as a blank, because the notation reads
        // it so. Inside a phrase or repeat a blank stands for its end.
        flush();
        out.copy(t, from, at, context);
        if (at < end) {
            if (structural(t[at]))
                out.insert(" ", at, context);
            else
                out.copy(t, at, at + 1, context);
        } else if (!top) {
            out.insert(" ", at, context);
        }
        throw stopped{};
    }

    void add(fraction length, std::size_t at, std::size_t context) {
        const std::optional<fraction> moved = sum(offset, length);
        const std::optional<fraction> bar = sum(barframes_, length);
        // Either sum's overflow stops the part rather than losing exactness.
        if (!moved || !bar)
            fail("the lengths since the last tempo need too fine a fraction of a frame", at,
                 context);
        offset = *moved;
        barframes_ = *bar;
        // A position past 2^60 frames stops the part.
        if (offset.n > offset.d * (static_cast<wide>(1) << 60))
            fail("the part is too long", at, context);
    }

    // units of the unit in force, counted in time and in the bar.
    void count(std::uint64_t units, std::uint32_t wrapped, bool atleastone, std::size_t at,
               std::size_t context) {
        // Musical units become frames as units · wholenote / (tempo · N). One unit of l/4 at 120
        // BPM (120000) is 10584000000 / 480000 = 22050 frames. The bar also gains units/N of a
        // whole note.
        if (division > 0) {
            add(fraction{static_cast<wide>(units) * wholenote, static_cast<wide>(tempo) * division},
                at, context);
            const std::optional<fraction> whole =
                sum(barwhole, fraction{static_cast<wide>(units), division});
            if (!whole) fail("too fine a fraction of a bar", at, context);
            barwhole = *whole;
        } else {
            // `wrapped` is already the unit times the count, modulo 2^32. An event, where
            // atleastone holds, never counts 0 frames but 1.
            const std::uint64_t frames = atleastone ? std::max<std::uint64_t>(wrapped, 1) : units;
            add(fraction{static_cast<wide>(frames), 1}, at, context);
            barinframes = true;
        }
    }

    void flush() {
        if (!pending) return;
        const event e = *pending;
        pending.reset();
        // Musical or tied events are written as one unit of their exact length in frames. For c4^2
        // at l/4 and 120 BPM starting at 0, that is "l66150" before "c1". Each event's length is
        // the difference of rounded positions, so rounding never accumulates.
        if (e.musical || e.tied) {
            const std::int64_t length = frame() - e.start;
            const char* what = e.rest ? "rest" : "note";
            if (length <= 0)
                fail(std::string("this ") + what + " lasts 0 frames at " + tempotext(tempo) +
                         " BPM; give it more units or a longer unit",
                     e.head, e.context);
            if (length > std::numeric_limits<std::uint32_t>::max())
                fail(std::string("this ") + what + " lasts more than 4294967295 frames", e.head,
                     e.context);
            const auto frames = static_cast<std::uint32_t>(length);
            // Writing "l" changes the unit in force, so compiledunit follows it. A later event in
            // the frame unit then writes "l" with frameunit back.
            if (compiledunit != frames) {
                std::string unit = "l";
                unit.append(decimal(frames));
                out.insert(unit, e.head, e.context);
                compiledunit = frames;
            }
            out.copy(t, e.head, e.headend, e.context);
            out.insert("1", e.digits, e.context);
        } else {
            if (compiledunit != frameunit) {
                std::string unit = "l";
                unit.append(decimal(frameunit));
                out.insert(unit, e.head, e.context);
                compiledunit = frameunit;
            }
            out.copy(t, e.head, e.digitsend, e.context);
        }
        // Held text comes out in the order it was met, after the event.
        for (const held& h : heldtext) {
            if (h.copied)
                out.copy(t, h.from, h.to, h.context);
            else
                out.insert(h.text, h.from, h.context);
        }
        heldtext.clear();
    }

    looked look(std::size_t at, std::size_t end, bool top) const {
        // Structural characters read as blanks, since they end a command.
        if (at < end) return {true, structural(t[at]) ? ' ' : t[at]};
        return {!top, ' '};
    }

    // Digits from `at`: their value saturated and modulo 2^32, as the
    // notation reads it.
    struct number {
        // Saturated at 2^40 for counting lengths.
        std::uint64_t value = 0;
        // Modulo 2^32, as the notation keeps it: "4294967297" wraps to 1.
        std::uint32_t wrapped = 0;
        std::size_t end = 0;
    };
    number digits(std::size_t at, std::size_t end) const {
        number n;
        std::size_t i = at;
        while (i < end && digit(t[i])) {
            const auto d = static_cast<std::uint32_t>(t[i] - '0');
            n.value = std::min<std::uint64_t>(n.value * 10 + d, std::uint64_t{1} << 40);
            n.wrapped = n.wrapped * 10u + d;
            ++i;
        }
        n.end = i;
        return n;
    }

    [[noreturn]] void reserved(const char* what, std::size_t at, std::size_t context) {
        fail(std::string(what) + " is not part of scores yet", at, context);
    }

    void barline(std::size_t at, std::size_t context) {
        // barcount counts bar lines, so the bar being read is number barcount + 1.
        ++barcount;
        const fraction meter{s.meterbeats, s.meterdivision};
        const bool first = barcount == 1;
        // A bar wholly in musical units is compared exactly by cross-multiplying. 3/4 of a whole
        // in 3/4 time gives 3·4 = 3·4. The first bar may fall short, as a pickup.
        if (!barinframes) {
            const wide lhs = barwhole.n * meter.d;
            const wide rhs = meter.n * barwhole.d;
            if (lhs != rhs && !(first && lhs < rhs)) {
                // In beats of the meter: 1/D notes.
                const wide n = barwhole.n * s.meterdivision;
                const wide g = gcd(n, barwhole.d);
                std::string beats = decimal(static_cast<std::uint64_t>(n / g));
                if (barwhole.d / g != 1) {
                    beats.append("/");
                    beats.append(decimal(static_cast<std::uint64_t>(barwhole.d / g)));
                }
                fail("the bar that ends here lasts " + beats + " beat" + (n == g ? "" : "s") +
                         "; a bar of " + meterkind() + " lasts " + std::to_string(s.meterbeats) +
                         (first ? " (only the first bar may be shorter)" : ""),
                     at, context);
            }
        } else {
            // Once any length in frames enters the bar, the bar is compared in whole frames. A bar
            // of 4/4 at 120 BPM wants 4·10584000000 / (4·120000) = 88200.
            const std::int64_t have = nearest(barframes_);
            const std::int64_t want = nearest(fraction{static_cast<wide>(s.meterbeats) * wholenote,
                                                       static_cast<wide>(s.meterdivision) * tempo});
            if (have != want && !(first && have < want))
                fail("the bar that ends here lasts " + decimal(static_cast<std::uint64_t>(have)) +
                         " frames; a bar of " + meterkind() + " at " + tempotext(tempo) +
                         " BPM lasts " + decimal(static_cast<std::uint64_t>(want)) +
                         (first ? " (only the first bar may be shorter)" : ""),
                     at, context);
        }
        barwhole = fraction{};
        barframes_ = fraction{};
        barinframes = false;
        // Bar starts are kept only when compiling, not in a search, and only for the first
        // barlimit bar lines.
        if (bars == nullptr || barcount > barlimit) return;
        const auto here = static_cast<std::size_t>(frame());
        bars->push_back(here);
        // Bar line k starts bar k + 2 in the message. reference[k] is where the first part
        // reaching that bar line had it.
        const std::size_t k = barcount - 1;
        if (warnedbar || reference == nullptr || k >= reference->size() ||
            (*reference)[k].first == here)
            return;
        warnedbar = true;
        warnings.push_back(problem{"bar " + std::to_string(k + 2) + " starts at frame " +
                                       std::to_string(here) + " here and at frame " +
                                       std::to_string((*reference)[k].first) + " in channel " +
                                       std::to_string((*reference)[k].second),
                                   place{at, chain()}, channel});
    }
    std::string meterkind() const {
        return std::to_string(s.meterbeats) + "/" + std::to_string(s.meterdivision);
    }

    // Walks one text (the part, a phrase's body or a repeat's inside) in `context`. `top` is true
    // only for the part itself.
    void walk(std::size_t i, std::size_t end, std::size_t context, bool top) {
        while (i < end) {
            const char c = t[i];
            switch (c) {
            case ' ':
            case '\n':
                copy(i, i + 1, context);
                ++i;
                break;
            case ';': {
                std::size_t j = t.find('\n', i);
                if (j == std::string_view::npos || j >= end) {
                    copy(i, end, context);
                    // A comment that runs to the end of a phrase or a
                    // repeat ends with its line there.
                    if (!top) insert("\n", end, context);
                    i = end;
                } else {
                    copy(i, j + 1, context);
                    i = j + 1;
                }
                break;
            }
            // The bar line is checked, then written as a blank; it may fall between an event and
            // its tie.
            case '|':
                barline(i, context);
                insert(" ", i, context);
                ++i;
                break;
            case '^': i = tie(i, end, context); break;
            case '[': i = repeat(i, end, context); break;
            // fail throws, so no break follows.
            case ']': fail("] without [", i, context);
            case '$': i = use(i, end, context); break;
            default: i = command(i, end, context, top);
            }
        }
    }

    // Extends the pending event; the tie's own text is never written, since flush writes the total
    // length.
    std::size_t tie(std::size_t at, std::size_t end, std::size_t context) {
        if (!pending)
            fail("^ ties the note or rest before it, and none stands before it", at, context);
        const number n = digits(at + 1, end);
        if (n.end == at + 1) fail("^ needs a number of units", at, context);
        pending->tied = true;
        // A tie in musical units counts in the bar like an event. In frames it adds n.value times
        // the frame unit exactly: no wrapping, and no minimum of one frame.
        if (division > 0) {
            count(n.value, 0, false, at, context);
        } else {
            // In frames a tie lasts its units of the frame unit exactly.
            add(fraction{static_cast<wide>(n.value) * frameunit, 1}, at, context);
            barinframes = true;
        }
        return n.end;
    }

    std::size_t repeat(std::size_t at, std::size_t end, std::size_t context) {
        flush();
        // brackets is sorted by the offset of [, so lower_bound finds this [ if compile matched
        // it. Its ] must lie inside the text being walked.
        const auto found = std::lower_bound(s.brackets.begin(), s.brackets.end(),
                                            std::make_pair(at, std::size_t{0}));
        if (found == s.brackets.end() || found->first != at || found->second >= end)
            fail("unclosed [", at, context);
        const std::size_t close = found->second;
        const number n = digits(close + 1, end);
        // "]" with no digits plays twice; the count saturates at 2^40, and sizer has already
        // bounded the expansion.
        std::uint64_t times = n.end == close + 1 ? 2 : n.value;
        if (times == 0)
            fail("a repeat plays its text once or more: ]0 plays it never", close, context);
        // Blanks around the expansion and after each pass keep the passes from running together:
        // "[c d]3" gives " c d  c d  c d ".
        insert(" ", at, context);
        ++depth;
        for (std::uint64_t pass = 0; pass < times; ++pass) {
            walk(at + 1, close, context, false);
            flush();
            insert(" ", close, context);
        }
        --depth;
        return n.end;
    }

    std::size_t use(std::size_t at, std::size_t end, std::size_t context) {
        flush();
        std::size_t j = at + 1;
        while (j < end && namecharacter(t[j])) ++j;
        if (j == at + 1) fail("$ needs a phrase name (letters, digits and _)", at, context);
        const std::string_view name = t.substr(at + 1, j - at - 1);
        const auto known = s.phrasenamed.find(name);
        if (known == s.phrasenamed.end()) fail("unknown phrase " + std::string(name), at, context);
        const std::size_t index = known->second;
        phrase& played = s.phrases[index];
        // The chain of uses holds each phrase at most once, so a phrase that plays itself,
        // directly or through others, is refused.
        if (std::any_of(uses.begin(), uses.end(), [&](const auto& u) { return u.first == index; }))
            fail("phrase " + std::string(name) + " plays itself", at, context);
        played.played = true;
        // The map's context is taken before the phrase's own use joins `uses`. The blanks at the $
        // and after the name keep the phrase's text apart from its neighbours.
        const std::size_t inner = enter(index, at, context);
        insert(" ", at, context);
        uses.emplace_back(index, at);
        walk(played.begin, played.end, inner, false);
        flush();
        uses.pop_back();
        insert(" ", j, context);
        return j;
    }

    // The context of a phrase played from `at` in `parent`, for the map.
    std::size_t enter(std::size_t phraseindex, std::size_t at, std::size_t parent) {
        // Searches and parts past contextlimit keep no contexts here: they return 0.
        if (!interning) return 0;
        const auto known = s.contextindex.find({phraseindex, at, parent});
        if (known != s.contextindex.end()) return known->second;
        // Past the limit the part loses its map, and interning stops for the rest of the part.
        if (s.contexts.size() >= contextlimit) {
            interning = false;
            out.unmap();
            return 0;
        }
        return intern(phraseindex, at, parent);
    }
    std::size_t intern(std::size_t phraseindex, std::size_t at, std::size_t parent) {
        // A new context gets the next index and is appended, so an index is always its position in
        // s.contexts.
        const auto [found, added] =
            s.contextindex.try_emplace({phraseindex, at, parent}, s.contexts.size());
        if (added) s.contexts.push_back({phraseindex, at, parent});
        return found->second;
    }

    // One command of the notation, or one of the score's own letters.
    std::size_t command(std::size_t at, std::size_t end, std::size_t context, bool top) {
        // Any command ends a pending event, so a tie can no longer reach it.
        flush();
        const char letter = lcase(t[at]);
        switch (letter) {
        // The argument is the note's semitone above c.
        case 'c': return note(at, end, context, top, 0);
        case 'd': return note(at, end, context, top, 2);
        case 'e': return note(at, end, context, top, 4);
        case 'f': return note(at, end, context, top, 5);
        case 'g': return note(at, end, context, top, 7);
        case 'a': return note(at, end, context, top, 9);
        case 'b': return note(at, end, context, top, 11);
        case 'r': return startevent(at, at + 1, end, context, true);
        case 'w': {
            std::size_t j = at + 1;
            // w must be followed by "(", digits and ")". Only at the end of the part's top level
            // are missing parts left for the notation to meet.
            looked l = look(j, end, top);
            if (l.good && l.c != '(') notationerror(at, j, end, context, top);
            if (j < end) ++j;
            j = digits(j, end).end;
            l = look(j, end, top);
            if (l.good && l.c != ')') notationerror(at, j, end, context, top);
            if (j < end) ++j;
            return startevent(at, j, end, context, false);
        }
        case 'l': {
            // "l/N" sets a musical unit and is not written: events in it are written in frames at
            // flush. N must lie from 1 to largestdivision.
            if (at + 1 < end && t[at + 1] == '/') {
                const number n = digits(at + 2, end);
                if (n.end == at + 2 || n.value == 0 || n.value > largestdivision)
                    fail("l/ takes a note value from 1 to " + decimal(largestdivision) +
                             " (l/4 a quarter, l/16 a sixteenth)",
                         at + 2, context);
                division = static_cast<std::int64_t>(n.value);
                return n.end;
            }
            const number n = digits(at + 1, end);
            // A frame unit below unitwarning warns once per command offset, even when a repeat or
            // phrase meets it again.
            if (n.end > at + 1 && n.value < unitwarning &&
                std::find(warnedunits.begin(), warnedunits.end(), at) == warnedunits.end()) {
                warnedunits.push_back(at);
                warnings.push_back(problem{"a unit of " + decimal(n.value) +
                                               " frames: did you mean l/" + decimal(n.value) + "?",
                                           place{at, chain()}, channel});
            }
            // The copied "l" is now the compiled unit in force as well. "l" with no digits sets a
            // unit of 0.
            frameunit = n.wrapped;
            division = 0;
            out.copy(t, at, n.end, context);
            compiledunit = n.wrapped;
            return n.end;
        }
        case 'o': {
            const number n = digits(at + 1, end);
            octave = static_cast<std::int32_t>(n.wrapped);
            out.copy(t, at, n.end, context);
            return n.end;
        }
        case '<':
        case '>': {
            // Octaves move modulo 2^32 and are written as an absolute "o": from octave 0, "<"
            // writes "o4294967295".
            const std::uint32_t next =
                static_cast<std::uint32_t>(octave) + (letter == '>' ? 1u : 0xFFFFFFFFu);
            octave = static_cast<std::int32_t>(next);
            std::string text = "o";
            text.append(decimal(next));
            out.insert(text, at, context);
            return at + 1;
        }
        case 't': {
            std::size_t after = 0;
            const std::optional<std::int64_t> value = readtempo(t, at + 1, end, after);
            if (!value)
                fail("t takes a tempo in beats a minute, above 0 and below " + decimal(tempobound) +
                         ", with at most three digits after the point",
                     at + 1, context);
            // The tempo is not written: its effect is already in each event's length in frames.
            // The position restarts at the current frame.
            base = frame();
            offset = fraction{};
            tempo = *value;
            return after;
        }
        case 'v':
            // Relative volume is refused; otherwise v and its digits are copied unchanged.
            if (at + 1 < end && (t[at + 1] == '+' || t[at + 1] == '-'))
                reserved("v+ and v- (relative volume)", at + 1, context);
            return verbatim(at, digits(at + 1, end).end, context);
        case 'n':
        case 's': {
            std::size_t j = at + 1;
            // The form is the letter, an optional "-", digits, "/" or "~", then digits, copied
            // unchanged.
            if (j < end && t[j] == '-') ++j;
            j = digits(j, end).end;
            const looked l = look(j, end, top);
            if (!l.good || (l.c != '/' && l.c != '~')) notationerror(at, j, end, context, top);
            return verbatim(at, digits(j + 1, end).end, context);
        }
        case 'i':
        case 'p': {
            // The form is the letter, ".", then digits.
            const looked l = look(at + 1, end, top);
            if (!l.good || l.c != '.') notationerror(at, at + 1, end, context, top);
            return verbatim(at, digits(at + 2, end).end, context);
        }
        case '*': return verbatim(at, digits(at + 1, end).end, context);
        case 'k': reserved("k (transposition)", at, context);
        case ':': reserved(": (leaving a repeat on its last pass)", at, context);
        case '{':
        case '}': reserved("{ and } (tuplets)", at, context);
        // Any other character is an error of the notation at itself.
        default: notationerror(at, at, end, context, top);
        }
    }

    std::size_t verbatim(std::size_t from, std::size_t to, std::size_t context) {
        out.copy(t, from, to, context);
        return to;
    }

    std::size_t note(std::size_t at, std::size_t end, std::size_t context, bool top, int semitone) {
        std::size_t j = at + 1;
        std::int64_t accidentals = 0;
        // "#" raises and "-" lowers a semitone each, and they may repeat: "c##" lands a whole tone
        // above c.
        while (j < end && (t[j] == '#' || t[j] == '-')) {
            accidentals += t[j] == '#' ? 1 : -1;
            ++j;
        }
        // A pitch outside pitcharray is left for the notation to report, at the end of the
        // accidentals.
        const std::int64_t index =
            static_cast<std::int64_t>(octave) * semitonesperoctave + semitone + accidentals;
        if (index < 0 || index >= static_cast<std::int64_t>(pitcharray.size()))
            notationerror(at, j, end, context, top);
        return startevent(at, j, end, context, false);
    }

    // Keeps the bar and beat of an event that starts at frame `start`.
    void mark(std::int64_t start) {
        std::vector<beatmark>& beats = s.parts[static_cast<std::size_t>(channel)].beats;
        // Searches, parts past the context limit and parts with beatmarklimit marks keep no more
        // marks.
        if (!interning || beats.size() >= beatmarklimit) return;
        auto value = [](const fraction& f) {
            return static_cast<double>(f.n) / static_cast<double>(f.d);
        };
        // A bar with lengths in frames counts its beats at the tempo in force.
        const double beat = barinframes ? value(barframes_) * static_cast<double>(tempo) *
                                              s.meterdivision / static_cast<double>(wholenote)
                                        : value(barwhole) * s.meterdivision;
        beats.push_back({start, static_cast<std::uint32_t>(barcount + 1), beat});
    }

    std::size_t startevent(std::size_t at, std::size_t headend, std::size_t end,
                           std::size_t context, bool rest) {
        const number n = digits(headend, end);
        // A point after the length is refused.
        if (n.end < end && t[n.end] == '.')
            reserved(". after a length (dotted notes)", n.end, context);
        event e;
        e.head = at;
        e.headend = headend;
        e.digits = headend;
        e.digitsend = n.end;
        e.context = context;
        e.start = frame();
        e.musical = division > 0;
        e.rest = rest;
        // Marked before counting, so the mark is at the event's start.
        mark(e.start);
        // The frame unit times the count, modulo 2^32. Musical events count their saturated units
        // of 1/N instead.
        const std::uint32_t wrapped = frameunit * n.wrapped;
        count(e.musical ? n.value : wrapped, wrapped, true, at, context);
        // The event is written only at flush, once later ties are known.
        pending = e;
        return n.end;
    }
};

// The size of each text once expanded, and how deep it nests, checked
// against the limits before anything is written.
class sizer {
public:
    // sizes -1 means a phrase not yet measured.
    explicit sizer(const compiled& s) : s(s), t(*s.source) {
        sizes.assign(s.phrases.size(), -1);
        depths.assign(s.phrases.size(), 0);
        visiting.assign(s.phrases.size(), false);
    }

    // An upper bound on the bytes a text expands to, refusing the score at the first excess. Each
    // open [ keeps the size before it on the stack and counts its inside from 1. For "[ab]3", a
    // and b count 7 each, so the inside is 16 with its ] and the repeat counts 48.
    std::uint64_t body(std::size_t begin, std::size_t end, int depth) {
        struct open {
            std::uint64_t size;
            std::size_t at;
        };
        std::vector<open> stack;
        std::uint64_t size = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const char c = t[i];
            if (c == ';') {
                const std::size_t j = t.find('\n', i);
                // A comment counts its own length, up to its newline or the end of the text.
                const std::size_t stop = j == std::string_view::npos || j >= end ? end : j;
                size += stop - i;
                i = stop - 1;
                continue;
            }
            if (c == '[') {
                if (depth + static_cast<int>(stack.size()) + 1 > nestinglimit)
                    refuse(s,
                           "repeats and phrases nest deeper than " + std::to_string(nestinglimit) +
                               " levels here",
                           i);
                stack.push_back({size, i});
                size = 1;
                continue;
            }
            if (c == ']') {
                // A ] without a [ counts one byte; the compiler refuses it.
                if (stack.empty()) {
                    ++size;
                    continue;
                }
                std::size_t j = i + 1;
                std::uint64_t times = 0;
                while (j < end && digit(t[j])) {
                    times =
                        std::min<std::uint64_t>(times * 10 + static_cast<std::uint64_t>(t[j] - '0'),
                                                std::uint64_t{1} << 40);
                    ++j;
                }
                if (j == i + 1) times = 2;
                const std::uint64_t inner = size + 1;
                size = stack.back().size;
                const std::size_t opened = stack.back().at;
                stack.pop_back();
                // Dividing first tests inner · times against the room left without overflowing. A
                // count of 0 counts nothing; the compiler refuses it.
                if (times != 0 && inner > (expansionlimit - size) / times)
                    refuse(s, "this repeat would expand the part beyond " + limittext(), opened);
                size += inner * times;
                i = j - 1;
                continue;
            }
            if (c == '$') {
                std::size_t j = i + 1;
                while (j < end && namecharacter(t[j])) ++j;
                const auto known = s.phrasenamed.find(t.substr(i + 1, j - i - 1));
                if (known != s.phrasenamed.end()) {
                    const std::size_t index = known->second;
                    // An unknown name, or a phrase already being measured, adds only its blanks;
                    // the compiler reports both.
                    if (!visiting[index]) {
                        const int here = depth + static_cast<int>(stack.size()) + 1;
                        if (here > nestinglimit)
                            refuse(s,
                                   "repeats and phrases nest deeper than " +
                                       std::to_string(nestinglimit) + " levels here",
                                   i);
                        size += phrasesize(index, here);
                    }
                }
                // The 2 counts the blanks the compiler writes around each use.
                size += 2;
                if (size > expansionlimit)
                    refuse(s, "this phrase would expand the part beyond " + limittext(), i);
                i = j - 1;
                continue;
            }
            // A note or rest may gain its length in frames ("l5513", and "1"
            // for its digits) when compiled.
            size += eventletter(c) ? 1 + eventgrowth : 1;
            if (size > expansionlimit) refuse(s, "the part expands beyond " + limittext(), i);
        }
        // Unclosed brackets are the part's own error, met where they stand.
        while (!stack.empty()) {
            size += stack.back().size;
            stack.pop_back();
        }
        return size;
    }

    static std::string limittext() {
        return std::to_string(expansionlimit >> 20) + " MiB of notation";
    }

private:
    std::uint64_t phrasesize(std::size_t index, int depth) {
        // A phrase deeper in the nesting than before is measured again for
        // the depth; its size is the same.
        if (sizes[index] >= 0 && depth <= depths[index])
            return static_cast<std::uint64_t>(sizes[index]);
        visiting[index] = true;
        const std::uint64_t size = body(s.phrases[index].begin, s.phrases[index].end, depth);
        visiting[index] = false;
        sizes[index] = static_cast<std::int64_t>(size);
        depths[index] = depth;
        return size;
    }

    const compiled& s;
    std::string_view t;
    std::vector<std::int64_t> sizes;
    std::vector<int> depths;
    std::vector<bool> visiting;
};

// The score's settings and sections.
class reader {
public:
    explicit reader(compiled& s) : s(s), t(*s.source) {}

    void read() {
        if (const std::size_t nul = t.find('\0'); nul != std::string_view::npos)
            refuse(s, "not a score: a NUL byte (binary data?)", nul);
        std::size_t linestart = 0;
        // Each line starting with # ends the open section. Other lines belong to the open section,
        // or must be blank or a comment outside any.
        std::optional<std::size_t> open;  // the section whose text runs on
        // A section ends where the next directive line starts, or at the end of the text.
        auto close = [&](std::size_t at) {
            if (open) sectionend(*open, at);
            open.reset();
        };
        while (linestart < t.size()) {
            std::size_t lineend = t.find('\n', linestart);
            if (lineend == std::string_view::npos) lineend = t.size();
            if (t[linestart] == '#') {
                close(linestart);
                open = directive(linestart, lineend);
            } else if (!open) {
                outside(linestart, lineend);
            }
            linestart = lineend + 1;
        }
        close(t.size());
        if (s.parts.empty()) {
            if (t.find_first_not_of(" \t\r\n") == std::string_view::npos)
                refuse(s, "the score is empty: it has no part (begin one with #channel 0 square)",
                       0);
            refuse(s, "the score has no part (begin one with #channel 0 square)", 0);
        }
    }

private:
    // Sections: 0..3 the parts, 4.. the phrases.
    static constexpr std::size_t phrasesection = maxchannels;

    // Sections 0 to maxchannels - 1 are parts; those above are phrases, by their index plus
    // maxchannels.
    void sectionend(std::size_t section, std::size_t end) {
        if (section < phrasesection)
            s.parts[section].end = end;
        else
            s.phrases[section - phrasesection].end = end;
    }

    // Text outside any part or phrase: blanks and comments only.
    void outside(std::size_t from, std::size_t end) {
        for (std::size_t i = from; i < end; ++i) {
            if (t[i] == ';') return;
            if (blank(t[i]) || t[i] == '\r') continue;
            refuse(s, "text before the first #channel or #phrase belongs to no part", i);
        }
    }

    // The rest of a settings line: blanks and a comment only.
    void nothingmore(std::size_t from, std::size_t end, const std::string& directive) {
        outsideafter(from, end, directive);
    }
    void outsideafter(std::size_t from, std::size_t end, const std::string& directive) {
        for (std::size_t i = from; i < end; ++i) {
            if (t[i] == ';') return;
            if (blank(t[i]) || t[i] == '\r') continue;
            refuse(s, "unexpected text after #" + directive, i);
        }
    }

    std::size_t skipblanks(std::size_t i, std::size_t end) const {
        while (i < end && blank(t[i])) ++i;
        return i;
    }
    // A field ends at a blank, a ";" or a "\r".
    std::size_t fieldend(std::size_t i, std::size_t end) const {
        while (i < end && !blank(t[i]) && t[i] != ';' && t[i] != '\r') ++i;
        return i;
    }

    void beforeparts(std::size_t at, const std::string& directive) const {
        // Settings must stand before the first #channel.
        if (!s.parts.empty()) refuse(s, "#" + directive + " stands before the first part", at);
    }

    // Returns the section a #channel or #phrase opens, or nullopt for a setting.
    std::optional<std::size_t> directive(std::size_t at, std::size_t end) {
        std::size_t i = at + 1;
        while (i < end && namecharacter(t[i])) ++i;
        const std::string name(t.substr(at + 1, i - at - 1));
        const std::size_t value = skipblanks(i, end);
        const std::size_t valueend = fieldend(value, end);
        if (name == "title") {
            beforeparts(at, name);
            // The title is the rest of the line with blanks and "\r" trimmed at its end only; a
            // ";" in it is kept.
            std::size_t stop = end;
            while (stop > value && (blank(t[stop - 1]) || t[stop - 1] == '\r')) --stop;
            s.title = std::string(t.substr(value, stop - value));
            return std::nullopt;
        }
        if (name == "tempo") {
            beforeparts(at, name);
            std::size_t after = 0;
            const std::optional<std::int64_t> tempo = readtempo(t, value, valueend, after);
            // The whole field must be the tempo: "#tempo 120x" is refused.
            if (!tempo || after != valueend)
                refuse(s,
                       "#tempo takes beats a minute, above 0 and below " +
                           std::to_string(tempobound) +
                           ", with at most three digits after the point (#tempo 120)",
                       value);
            s.tempo = *tempo;
            nothingmore(valueend, end, name);
            return std::nullopt;
        }
        if (name == "meter") {
            beforeparts(at, name);
            const std::size_t slash = t.find('/', value);
            std::size_t after = 0;
            int beats = 0;
            int division = 0;
            // The slash must lie inside the field; each side needs 1 to 3 digits and a value above
            // 0.
            if (slash != std::string_view::npos && slash < valueend &&
                readcount(value, slash, beats) && readcount(slash + 1, valueend, division)) {
                after = valueend;
            }
            if (after == 0)
                refuse(s,
                       "#meter takes beats and a note value, N/D, each from 1 to 999 (#meter 3/4)",
                       value);
            s.meterbeats = beats;
            s.meterdivision = division;
            nothingmore(valueend, end, name);
            return std::nullopt;
        }
        if (name == "channel") {
            int channel = 0;
            // Zero is allowed here. Up to three digits are read, then the value must fall below
            // maxchannels.
            if (!readcount(value, valueend, channel, true) || channel >= maxchannels)
                refuse(s, "#channel takes a channel from 0 to " + std::to_string(maxchannels - 1),
                       value);
            // Parts must come in channel order, each once, starting at 0.
            if (static_cast<std::size_t>(channel) != s.parts.size())
                refuse(s,
                       "part for channel " + std::to_string(channel) +
                           (static_cast<std::size_t>(channel) < s.parts.size()
                                ? " comes twice"
                                : " comes before channel " + std::to_string(s.parts.size())) +
                           ": parts stand in channel order, each once, from 0",
                       at);
            const std::size_t wave = skipblanks(valueend, end);
            const std::size_t waveend = fieldend(wave, end);
            part p;
            p.wave = wavetype(wave, waveend, channel);
            // The part's text begins right after the wave field, on the same line.
            p.begin = waveend;
            p.directive = at;
            p.headend = waveend;
            s.parts.push_back(std::move(p));
            return static_cast<std::size_t>(channel);
        }
        if (name == "phrase") {
            std::size_t nameend = value;
            while (nameend < end && namecharacter(t[nameend])) ++nameend;
            if (nameend == value) refuse(s, "#phrase takes a name of letters, digits and _", value);
            phrase p;
            p.name = std::string(t.substr(value, nameend - value));
            // Phrase names are unique.
            if (const auto other = s.phrasenamed.find(p.name); other != s.phrasenamed.end())
                refuse(s,
                       "phrase " + p.name + " is defined twice (first at line " +
                           std::to_string(s.linecharacter(s.phrases[other->second].nameat).first) +
                           ")",
                       value);
            p.nameat = value;
            p.begin = nameend;
            p.directive = at;
            s.phrasenamed.emplace(p.name, s.phrases.size());
            s.phrases.push_back(std::move(p));
            return phrasesection + s.phrases.size() - 1;
        }
        refuse(s,
               "unknown directive #" + name +
                   " (#title, #tempo, #meter, #channel and #phrase begin a line with #)",
               at);
    }

    // 1 to 3 digits: "000" is 0, taken only when `zero` allows it.
    bool readcount(std::size_t from, std::size_t to, int& value, bool zero = false) const {
        if (from == to || to - from > 3) return false;
        value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (!digit(t[i])) return false;
            value = value * 10 + (t[i] - '0');
        }
        return zero || value > 0;
    }

    int wavetype(std::size_t at, std::size_t end, int channel) {
        // The wave types by the names scores give them, in channels.txt's order.
        static constexpr std::array<std::string_view, WAVELARK_WAVE_TYPES> names = {
            "square", "tri", "noise", "sine", "ptri"};
        const std::string_view field = t.substr(at, end - at);
        for (std::size_t w = 0; w < names.size(); ++w)
            if (field == names[w]) return static_cast<int>(w);
        std::size_t i = 0;
        bool negative = false;
        if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
        std::int64_t value = 0;
        const std::size_t first = i;
        // Reading stops once the value passes the largest int, so a long number is refused without
        // overflowing.
        while (i < field.size() && digit(field[i]) && value <= std::numeric_limits<int>::max()) {
            value = value * 10 + (field[i] - '0');
            ++i;
        }
        if (first == i || i != field.size() || value > std::numeric_limits<int>::max())
            refuse(s,
                   "#channel " + std::to_string(channel) +
                       " needs a wave: square, tri, noise, sine, ptri or a number as channels.txt "
                       "takes it",
                   at);
        // A negative type has no entry and plays silent, so it is kept with no warning.
        const int wave = static_cast<int>(negative ? -value : value);
        // A type above the table is kept as given and warned about. With five types, "7" warns
        // that the part plays type 0 (square).
        if (waves::of(wave) == nullptr && wave >= 0)
            s.warnings.push_back(
                problem{"wave type " + std::to_string(wave) +
                            " has no generator: the part plays wave type " +
                            std::to_string(waves::substitute) + " (" +
                            std::string(names[static_cast<std::size_t>(waves::substitute)]) + ")",
                        place{at, 0}, channel});
        return wave;
    }

    compiled& s;
    std::string_view t;
};

}  // namespace

std::string compiled::index() const {
    // The part count on one line, then their wave types: square and noise give "2\n0 2\n".
    std::string text = std::to_string(parts.size());
    text += "\n";
    for (std::size_t c = 0; c < parts.size(); ++c) {
        if (c > 0) text += " ";
        text += std::to_string(parts[c].wave);
    }
    return text + "\n";
}

std::pair<int, int> compiled::linecharacter(std::size_t offset) const {
    const auto after = std::upper_bound(linestarts.begin(), linestarts.end(), offset);
    const auto line = static_cast<std::size_t>(after - linestarts.begin()) - 1;
    return {static_cast<int>(line), static_cast<int>(offset - linestarts[line])};
}

std::shared_ptr<compiled> compile(std::string text, std::string name) {
    auto s = std::make_shared<compiled>();
    s->name = std::move(name);
    s->source = std::make_shared<const std::string>(std::move(text));
    // Context 0 is the top level of a part, with no phrase uses.
    s->contexts.push_back(context{});
    const std::string& t = *s->source;
    s->linestarts.push_back(0);
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n') s->linestarts.push_back(i + 1);

    reader(*s).read();

    // Brackets, matched within each part and phrase; comments hold none.
    auto match = [&](std::size_t begin, std::size_t end) {
        std::vector<std::size_t> open;
        for (std::size_t i = begin; i < end; ++i) {
            if (t[i] == ';') {
                const std::size_t j = t.find('\n', i);
                if (j == std::string::npos || j >= end) break;
                i = j;
            } else if (t[i] == '[') {
                open.push_back(i);
            } else if (t[i] == ']' && !open.empty()) {
                s->brackets.emplace_back(open.back(), i);
                open.pop_back();
            }
        }
    };
    for (const part& p : s->parts) match(p.begin, p.end);
    for (const phrase& p : s->phrases) match(p.begin, p.end);
    // Sorted by opening offset, for repeat's lower_bound.
    std::sort(s->brackets.begin(), s->brackets.end());

    sizer measure(*s);
    // Every part is measured before any is compiled, so an oversized score is refused before text
    // is written.
    for (const part& p : s->parts) measure.body(p.begin, p.end, 0);

    // Where each bar starts, by the first part that has it.
    std::vector<std::pair<std::size_t, int>> reference;
    for (std::size_t c = 0; c < s->parts.size(); ++c) {
        part& p = s->parts[c];
        emitter out(p);
        std::vector<std::size_t> bars;
        // Each part compares its bar starts with those of the parts before it.
        partcompiler compiler(*s, static_cast<int>(c), out, &reference, &bars);
        try {
            compiler.run();
        } catch (const emitter::toolarge&) {
            refuse(*s, "part " + std::to_string(c) + " expands beyond " + sizer::limittext(),
                   p.begin);
        }
        p.compiledsize = out.size();
        for (problem& w : compiler.warnings) s->warnings.push_back(std::move(w));
        // Bars this part reaches beyond all earlier parts take their start from it.
        for (std::size_t k = reference.size(); k < bars.size(); ++k)
            reference.emplace_back(bars[k], static_cast<int>(c));
    }
    for (const phrase& p : s->phrases)
        if (!p.played)
            s->warnings.push_back(
                problem{"phrase " + p.name + " is never played", place{p.nameat, 0}, -1});
    return s;
}

// Finds where a compiled offset of a part came from by compiling that part again without keeping
// text, runs, contexts or bars.
place relocate(const compiled& score, int ch, std::size_t compiledoffset) {
    // The search runs on a copy, so fail's error and the contexts chain interns change only the
    // copy.
    compiled copy = score;
    part& p = copy.parts[static_cast<std::size_t>(ch)];
    emitter out(p, compiledoffset);
    partcompiler compiler(copy, ch, out, nullptr, nullptr);
    // Contexts come from the live chain of uses, since a search interns nothing as it enters
    // phrases.
    out.live = [&] { return compiler.chain(); };
    try {
        compiler.run();
    } catch (const emitter::toolarge&) {
    }
    if (out.found) return *out.found;
    // An offset past everything written maps to the end of the part, at the top level.
    return place{p.end, 0};
}

}  // namespace score
