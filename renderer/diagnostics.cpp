// Positioned notation diagnostics, and the one way a fatal error ends the
// rendering of a tune: as a value thrown to the library's entry points.
#include <string>

#include "renderer/wavelark.h"
#include "score/score.h"

namespace {

std::string positioned(const char* kind, const char* message, int line, int character,
                       int channel) {
    return std::string(kind) + ": " + message + " at character " + std::to_string(character) +
           " of line " + std::to_string(line) + " of channel " + std::to_string(channel);
}

}  // namespace

void bitch(const char* message, int line, int character, int channel) {
    // Notation errors are printed on standard output.
    fatalrun failure;
    failure.status = fatalrun::notation;
    failure.stream = 1;
    failure.channel = channel;
    failure.line = line;
    failure.character = character;
    failure.message = positioned("ERROR", message, line, character, channel);
    throw failure;
}

std::string whine(const char* message, int line, int character, int channel) {
    return positioned("WARNING", message, line, character, channel);
}

void tunefailure(std::string message, int stream) {
    fatalrun failure;
    failure.status = fatalrun::tune;
    failure.stream = stream;
    failure.message = std::move(message);
    throw failure;
}

void wavelark::fail(int ch, const char* message) const {
    if (score) throw score->placed(ch, lookahead(ch), message);
    bitch(message, linenum[ch], charnum[ch], ch);
}

std::size_t wavelark::lookahead(int ch) const {
    const notationfile& file = channelfile[ch];
    if (!good[ch] || file.read() == 0) return file.text() ? file.text()->size() : 0;
    return file.read() - 1;
}
