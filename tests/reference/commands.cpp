// The notation's commands. Each starts with its letter as the look-ahead
// and leaves the first character it does not want there.
#include <cstdint>

#include "reference/state.h"

namespace reference {

namespace {

// Periods in frames, octave 0 to 6, semitones from "c".
constexpr std::uint32_t pitcharray[84] = {
    2697, 2546, 2403, 2267, 2140, 2020, 1907, 1800, 1699, 1604, 1513, 1429,  //
    1349, 1273, 1201, 1134, 1070, 1010, 954,  900,  850,  802,  757,  714,   //
    674,  636,  601,  567,  535,  505,  477,  450,  425,  401,  378,  357,   //
    337,  318,  300,  283,  268,  253,  238,  225,  212,  200,  189,  179,   //
    169,  159,  150,  142,  134,  126,  119,  113,  106,  100,  95,   89,    //
    84,   80,   75,   71,   67,   63,   60,   56,   53,   50,   47,   45,    //
    42,   40,   38,   35,   33,   32,   30,   28,   27,   25,   24,   22};

constexpr const char* envelopesyntax =
    "use '/' to separate volume envelope rise/run or '~' to separate depth/width for tremolo; "
    "no spaces allowed between specifer and value";
constexpr const char* sweepsyntax =
    "use '/' to separate frequency sweep rise/run or '~' to separate depth/width for vibrato; "
    "no spaces allowed between specifer and value";
constexpr const char* inflectionsyntax =
    "inflection should be a decimal value between 0 and 1 with a leading decimal point, e.g. "
    "'.25' or '.5'; no spaces allowed between specifer and value";
constexpr const char* pansyntax =
    "panning should be a decimal value between 0 and 1 with a leading decimal point, e.g. "
    "'.25' or '.5'";

// unitlen * length, modulo 2^32.
frames eventlength(const channel& c, std::int32_t length) {
    return static_cast<frames>(c.unitlen) * static_cast<frames>(length);
}

void startevent(channel& c, std::int32_t length) {
    c.duration = eventlength(c, length);
    c.playing = true;
    c.note.sample = 0;
    // A cycle of 0 or 1 frames restarts, so the new period starts at once.
    if (c.note.cycle == 0 || c.note.cycle == 1) {
        c.note.phase = 0;
        c.note.cycle = 1;
    }
}

// The shared part of "n" and "s" after the letter: "-"? rise ("/" | "~") run.
struct modulation {
    std::int32_t rise;  // negated when "-" came first, modulo 2^32
    frames run;
    bool triangle;  // "~": tremolo or vibrato
};

modulation readmodulation(tune& t, int ch, const char* message) {
    channel& c = t.channels[ch];
    advance(c);
    bool negative = false;
    if (c.curchar == '-') {
        negative = true;
        advance(c);
    }
    const std::int32_t rise = readnumber(c);
    if (c.curchar != '/' && c.curchar != '~') bitch(t, ch, message);
    const bool triangle = c.curchar == '~';
    advance(c);
    const std::int32_t run = readnumber(c);
    const std::uint32_t magnitude = static_cast<std::uint32_t>(rise);
    const std::uint32_t signedrise = negative ? 0u - magnitude : magnitude;
    return {static_cast<std::int32_t>(signedrise), static_cast<frames>(run), triangle};
}

}  // namespace

void note(tune& t, int ch, int semitone) {
    channel& c = t.channels[ch];
    c.resting = false;
    advance(c);
    std::int64_t accidentals = 0;
    while (c.good && (c.curchar == '#' || c.curchar == '-')) {
        accidentals += c.curchar == '#' ? 1 : -1;
        advance(c);
    }
    // In 64 bits (the product's choice), so no octave wraps into the table.
    const std::int64_t index = std::int64_t{c.octave} * 12 + semitone + accidentals;
    if (index < 0 || index > 83) bitch(t, ch, "pitch out of range");
    c.note.period = static_cast<std::int32_t>(pitcharray[index]);
    startevent(c, readnumber(c));
}

void rawnote(tune& t, int ch) {
    channel& c = t.channels[ch];
    c.resting = false;
    advance(c);
    if (c.good && c.curchar != '(') bitch(t, ch, "w takes positive int argument in ()s");
    advance(c);
    c.note.period = readnumber(c);
    if (c.good && c.curchar != ')') bitch(t, ch, "must close w ()s");
    advance(c);
    startevent(c, readnumber(c));
}

void rest(tune& t, int ch) {
    channel& c = t.channels[ch];
    c.resting = true;
    advance(c);
    const std::int32_t length = readnumber(c);
    c.duration = eventlength(c, length);
    c.playing = true;
    c.note.sample = 0;
}

void unitlength(tune& t, int ch) {
    channel& c = t.channels[ch];
    advance(c);
    c.unitlen = readnumber(c);
}

void setoctave(tune& t, int ch) {
    channel& c = t.channels[ch];
    advance(c);
    c.octave = readnumber(c);
}

void setvolume(tune& t, int ch) {
    channel& c = t.channels[ch];
    advance(c);
    c.note.volume = static_cast<std::uint8_t>(readnumber(c));  // modulo 256
}

void envelope(tune& t, int ch) {
    const modulation m = readmodulation(t, ch, envelopesyntax);
    notestate& n = t.channels[ch].note;
    n.envrise = static_cast<std::int8_t>(m.rise);  // the low 8 bits, signed
    n.envrun = m.run;
    n.tremolo = m.triangle;
}

void sweep(tune& t, int ch) {
    const modulation m = readmodulation(t, ch, sweepsyntax);
    notestate& n = t.channels[ch].note;
    n.sweeprise = m.rise;
    n.sweeprun = m.run;
    n.vibrato = m.triangle;
}

void inflect(tune& t, int ch) {
    advance(t.channels[ch]);
    t.channels[ch].note.inflection = readfraction(t, ch, inflectionsyntax);
}

void setpan(tune& t, int ch) {
    advance(t.channels[ch]);
    t.channels[ch].pan = readfraction(t, ch, pansyntax);
}

// Never the channel itself. The product chose that a number reading as
// negative (beyond 2^31 - 1) names no channel either.
void ringpartner(tune& t, int ch) {
    channel& c = t.channels[ch];
    advance(c);
    const std::int32_t n = readnumber(c);
    c.partner = (n == ch || n < 0) ? -1 : n;
}

}  // namespace reference
