// Scores: a whole tune in one text, written in beats and bars, with tempo,
// repeats and phrases, compiled into the channel notation (a channels.txt
// text and one channel text per part) that renders exactly what the score
// says. The compiled texts keep a map back to the score, so that every
// error and every reading position is told at the score's own line and
// character, and inside a phrase also where the phrase was played from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "renderer/wavelark.h"

namespace score {

// The most notation one score may expand to, in bytes: a repeat or a phrase
// that would take more is refused before its text is written.
inline constexpr std::size_t expansionlimit = std::size_t{1} << 28;
// How deep repeats and phrase uses may nest inside one another.
inline constexpr int nestinglimit = 64;
// The largest N of "l/N", and the largest tempo (below this many BPM).
inline constexpr std::int64_t largestdivision = 1000000;
inline constexpr std::int64_t tempobound = 1000000;

// A phrase played from somewhere: the phrase, the '$' it was played from,
// and the context that '$' stands in (0: the part itself).
struct context {
    std::size_t phrase = 0;  // index into the score's phrases
    std::size_t use = 0;     // offset of the '$' in the score
    std::size_t parent = 0;
};

// A place in the score: the character's offset and the phrase use it was
// reached through.
struct place {
    std::size_t offset = 0;
    std::size_t context = 0;
};

// An error or warning of the score, at a place.
struct problem {
    std::string message;  // what is wrong, without the position
    place at;
    int channel = -1;  // the part it belongs to; -1 for the score's settings
};

// A stretch of a compiled text and where it comes from: copied text maps
// byte for byte onto the score; inserted text (a unit in frames, a blank
// that ends a command) maps as a whole onto one character.
struct run {
    std::uint32_t compiled = 0;
    std::uint32_t source = 0;
    std::uint32_t context = 0;
    bool copied = false;
};

// Where an event of a part stands in its bars: the frame it starts at, its
// bar (from 1, as the part's bar lines count them) and where it starts in
// that bar, in 1/D notes of the meter N/D from 0.
struct beatmark {
    std::int64_t start = 0;
    std::uint32_t bar = 0;
    double beat = 0;
};
// The most events of one part whose bars are kept.
inline constexpr std::size_t beatmarklimit = std::size_t{1} << 22;

struct phrase {
    std::string name;
    std::size_t directive = 0;  // offset of its '#phrase'
    std::size_t nameat = 0;     // offset of its name in the score
    std::size_t begin = 0;      // its text
    std::size_t end = 0;
    bool played = false;
};

struct part {
    int wave = 0;
    std::size_t directive = 0;  // offset of its '#channel'
    std::size_t headend = 0;    // just past the directive's last field
    std::size_t begin = 0;      // its text in the score
    std::size_t end = 0;
    std::string text;  // the compiled notation (moved out once a tune holds it)
    std::vector<run> runs;
    bool mapped = true;  // false: too many runs were kept; positions are found again
    std::size_t compiledsize = 0;
    // The part's first error of the score itself (not of the notation): the
    // compiled text ends at a character the notation refuses, `sentinel`,
    // and reading it gives this error instead.
    std::optional<problem> error;
    std::size_t sentinel = 0;
    // Its events' bars, in the order they start (none past beatmarklimit).
    std::vector<beatmark> beats;
};

class compiled {
public:
    std::string name;  // the score's path as messages give it
    std::shared_ptr<const std::string> source;
    std::string title;
    std::int64_t tempo = 120000;  // thousandths of a beat a minute
    int meterbeats = 4;
    int meterdivision = 4;
    std::vector<part> parts;
    std::vector<phrase> phrases;
    std::vector<context> contexts;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::size_t> contextindex;
    std::map<std::string, std::size_t, std::less<>> phrasenamed;
    std::vector<problem> warnings;
    // Matching brackets: the offsets of each '[' and its ']', by '['.
    std::vector<std::pair<std::size_t, std::size_t>> brackets;

    // The text of channels.txt for the parts.
    std::string index() const;
    // A 0-based line and character of an offset of the score.
    std::pair<int, int> linecharacter(std::size_t offset) const;
    // Where a character of channel ch's compiled text comes from; the
    // offset just past its end is the end of the part.
    place locate(int ch, std::size_t compiledoffset) const;
    // The renderer's notation error `message` at `compiledoffset` of channel
    // ch's compiled text, as an error of the score (a part's own error of the
    // score when the offset is its sentinel).
    fatalrun placed(int ch, std::size_t compiledoffset, const char* message) const;
    // A problem as the error value the program prints.
    fatalrun error(const problem& p) const;
    // The line the program prints for a problem: "ERROR: ..." or "WARNING: ...".
    std::string line(const problem& p, bool warning) const;

    std::vector<std::size_t> linestarts;
};

// Compiles a score. Errors of the score as a whole (its settings, its parts'
// order, a limit) are thrown as `fatalrun`; an error inside a part ends that
// part's compiled text at a sentinel, so that the tune meets it when it
// plays there, as it would meet an error of the notation.
std::shared_ptr<compiled> compile(std::string text, std::string name);

// Compiles part ch again without keeping its text, to find where
// `compiledoffset` of it comes from (for a part whose map was too large to
// keep).
place relocate(const compiled& score, int ch, std::size_t compiledoffset);

// Reads a score file whole, as a tune's files are read; throws `fatalrun`.
std::string readscore(const std::string& path);

}  // namespace score
