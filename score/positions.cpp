// From the compiled notation back to the score: where a character of a
// part's compiled text was written, and errors told at the score's own line
// and character, with the phrase uses they were reached through.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "score/score.h"

namespace score {

// Maps offsets of a part's compiled notation back to places in the score, and turns problems into
// printed lines and `fatalrun` values. `locate` searches the part's runs by compiled offset.
// `placed` sends a renderer error through `locate`, unless the offset is the part's sentinel, in
// which case it gives the part's stored score error. `error` fills a `fatalrun` from the text
// `line` builds, which follows the phrase contexts up their parents. `readscore` refuses a folder
// before reading the file.
place compiled::locate(int ch, std::size_t compiledoffset) const {
    const part& p = parts[static_cast<std::size_t>(ch)];
    // An offset at or past the end stands for the end of the part, outside any phrase.
    if (compiledoffset >= p.compiledsize) return place{p.end, 0};
    if (!p.mapped) return relocate(*this, ch, compiledoffset);
    const auto after =
        std::upper_bound(p.runs.begin(), p.runs.end(), compiledoffset,
                         [](std::size_t offset, const run& r) { return offset < r.compiled; });
    // An offset before the first run falls back to the part's first character.
    if (after == p.runs.begin()) return place{p.begin, 0};
    const run& r = *(after - 1);
    // Copied runs move byte for byte: a run at compiled 10 and source 50 maps offset 13 to 53.
    // Inserted runs map wholly onto their one source character.
    return place{r.copied ? r.source + (compiledoffset - r.compiled) : r.source, r.context};
}

std::string compiled::line(const problem& p, bool warning) const {
    const auto [line, character] = linecharacter(p.at.offset);
    std::string text = warning ? "WARNING: " : "ERROR: ";
    text += p.message + " at character " + std::to_string(character) + " of line " +
            std::to_string(line) + " of " + name;
    // Context 0 is the part itself, so the walk stops there after naming each enclosing phrase
    // use.
    for (std::size_t c = p.at.context; c != 0; c = contexts[c].parent) {
        const auto [useline, usecharacter] = linecharacter(contexts[c].use);
        text += ", in phrase " + phrases[contexts[c].phrase].name + " played from character " +
                std::to_string(usecharacter) + " of line " + std::to_string(useline);
    }
    return text;
}

fatalrun compiled::error(const problem& p) const {
    fatalrun f;
    f.status = fatalrun::notation;
    f.stream = 1;
    f.channel = p.channel;
    const auto [line, character] = linecharacter(p.at.offset);
    f.line = line;
    f.character = character;
    // `this->` is needed because the local `line` hides the member function.
    f.message = this->line(p, false);
    return f;
}

fatalrun compiled::placed(int ch, std::size_t compiledoffset, const char* message) const {
    const part& p = parts[static_cast<std::size_t>(ch)];
    if (p.error && compiledoffset == p.sentinel) return error(*p.error);
    return error(problem{message, locate(ch, compiledoffset), ch});
}

std::string readscore(const std::string& path) {
    // The error code keeps `is_directory` from throwing; a failed check falls through to reading
    // the file.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        tunefailure("ERROR- " + path + " is a folder, not a score: a score is one text file");
    return readnotationfile(path);
}

}  // namespace score
