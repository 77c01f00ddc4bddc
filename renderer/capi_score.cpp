// The C entry points for scores: wavelark_open_score,
// wavelark_open_score_memory, wavelark_score_warnings.
#include <cstring>

#include "renderer/capi.h"
#include "score/score.h"

namespace {

// A tune on the notation compiled from a score's text.
wavelark_tune* openscore(std::string text, std::string name, unsigned flags, wavelark_error* error,
                         const char* function) {
    return capi::opentune(flags, error, function, [&](bool loop) {
        std::shared_ptr<score::compiled> s = score::compile(std::move(text), std::move(name));
        memorytune memory;
        memory.channels = s->index();
        for (score::part& p : s->parts) {
            memory.texts.emplace_back(std::move(p.text));
            p.text = std::string();
        }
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
    if (length > score::expansionlimit) {
        capi::report(capi::argumenterror("wavelark_open_score_memory", "text is too long"), error);
        return nullptr;
    }
    return openscore(std::string(text, length), "score.wlks", flags, error,
                     "wavelark_open_score_memory");
}

int wavelark_score_warnings(const wavelark_tune* tune, wavelark_error* warnings, int count) {
    if (tune == nullptr) return -1;
    const std::shared_ptr<const score::compiled>& s = tune->renderer->score;
    if (!s) return 0;
    for (std::size_t i = 0; i < s->warnings.size() && warnings != nullptr &&
                            i < static_cast<std::size_t>(std::max(count, 0));
         ++i) {
        const score::problem& w = s->warnings[i];
        fatalrun f = s->error(w);
        f.status = fatalrun::ok;
        f.message = s->line(w, true);
        capi::report(f, &warnings[i]);
    }
    return static_cast<int>(s->warnings.size());
}

}  // extern "C"
