// The C entry points for scores: wavelark_open_score,
// wavelark_open_score_memory, wavelark_score_warnings.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "renderer/capi.h"
#include "score/score.h"

namespace {

// A tune on the notation compiled from a score's text.
wavelark_tune* openscore(std::string text, std::string name, unsigned flags, wavelark_error* error,
                         const char* function) {
    // The text and name are moved into score::compile, so the builder must run only once. Each
    // compiled part's text then moves into the memory tune that feeds the renderer, while the
    // compiled score stays with the renderer for the section, warning and command queries.
    return capi::opentune(flags, error, function, [&](bool loop) {
        std::shared_ptr<score::compiled> s = score::compile(std::move(text), std::move(name));
        memorytune memory;
        memory.channels = s->index();
        for (score::part& p : s->parts) {
            memory.texts.emplace_back(std::move(p.text));
            // A moved-from string is only valid, not surely empty; assigning makes the part's text
            // empty for certain.
            p.text = std::string();
        }
        // An empty directory name, with the memory tune supplying the channel list from the
        // score's index and the part texts.
        auto renderer = std::make_unique<wavelark>("", loop, &memory);
        renderer->score = std::move(s);
        return renderer;
    });
}

}  // namespace

extern "C" {

wavelark_tune* wavelark_open_score(const char* path, unsigned flags, wavelark_error* error) {
    if (path == nullptr) {
        capi::report(capi::argumenterror("wavelark_open_score", "path is NULL"), error);
        return nullptr;
    }
    std::string text;
    // Reading runs inside capi::guarded, whose fallback of false sends this function back with
    // null.
    const bool read = capi::guarded<bool>(nullptr, error, false, [&] {
        text = score::readscore(path);
        return true;
    });
    if (!read) return nullptr;
    return openscore(std::move(text), path, flags, error, "wavelark_open_score");
}

wavelark_tune* wavelark_open_score_memory(const char* text, size_t length, unsigned flags,
                                          wavelark_error* error) {
    if (text == nullptr) {
        capi::report(capi::argumenterror("wavelark_open_score_memory", "text is NULL"), error);
        return nullptr;
    }
    // Checked before copying, so an oversize text is refused before any string is built for it.
    if (length > score::expansionlimit) {
        capi::report(capi::argumenterror("wavelark_open_score_memory", "text is too long"), error);
        return nullptr;
    }
    return openscore(std::string(text, length), "score.wlks", flags, error,
                     "wavelark_open_score_memory");
}

// Returns the whole number of warnings however many fit: with 5 warnings and count 3, three
// entries are filled and 5 comes back. A null array or a count of 0 or below fills none; a tune
// not opened from a score has none.
int wavelark_score_warnings(const wavelark_tune* tune, wavelark_error* warnings, int count) {
    if (tune == nullptr) return -1;
    const std::shared_ptr<const score::compiled>& s = tune->renderer->score;
    if (!s) return 0;
    for (std::size_t i = 0; i < s->warnings.size() && warnings != nullptr &&
                            i < static_cast<std::size_t>(std::max(count, 0));
         ++i) {
        const score::problem& w = s->warnings[i];
        fatalrun f = s->error(w);
        // Each entry reports with status ok, so it reads as a warning rather than a failure, and
        // its message is the score's line for the warning.
        f.status = fatalrun::ok;
        f.message = s->line(w, true);
        capi::report(f, &warnings[i]);
    }
    return static_cast<int>(s->warnings.size());
}

// Lists every part and phrase of the score, sorted by where each directive begins, and returns the
// full count; only the first capacity entries are written, and a null out writes none.
long wavelark_score_sections(const wavelark_tune* tune, wavelark_score_section* out,
                             size_t capacity) {
    if (tune == nullptr) return -1;
    const std::shared_ptr<const score::compiled>& s = tune->renderer->score;
    if (!s) return 0;
    if (out == nullptr) capacity = 0;
    std::vector<wavelark_score_section> found;
    auto add = [&](int kind, int channel, int wave, const std::string* name, std::size_t nameat,
                   std::size_t directive, std::size_t headend, std::size_t end) {
        wavelark_score_section o{};
        o.kind = kind;
        o.channel = channel;
        o.wave = wave;
        std::tie(o.line, o.character) = s->linecharacter(directive);
        std::tie(o.head_line, o.head_character) = s->linecharacter(headend);
        std::tie(o.end_line, o.end_character) = s->linecharacter(end);
        // Phrase names point into the score's source text and are given by length, not by a
        // terminator; parts keep the zeroed null name.
        if (name != nullptr) {
            o.name = s->source->data() + nameat;
            o.name_length = name->size();
        }
        found.push_back(o);
    };
    for (std::size_t c = 0; c < s->parts.size(); ++c) {
        const score::part& p = s->parts[c];
        add(WAVELARK_SECTION_PART, static_cast<int>(c), p.wave, nullptr, 0, p.directive, p.headend,
            p.end);
    }
    for (const score::phrase& p : s->phrases)
        add(WAVELARK_SECTION_PHRASE, -1, 0, &p.name, p.nameat, p.directive, p.begin, p.end);
    // stable_sort keeps equal positions in the order added: parts by channel, then phrases.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.line, a.character) < std::tie(b.line, b.character);
    });
    for (std::size_t i = 0; i < found.size() && i < capacity; ++i) out[i] = found[i];
    return static_cast<long>(found.size());
}

}  // extern "C"
