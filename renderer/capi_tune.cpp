// The C entry points that open and close tunes: wavelark_version,
// wavelark_open, wavelark_open_memory, wavelark_close, wavelark_channels,
// wavelark_text.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "renderer/capi.h"
#include "score/score.h"

namespace capi {

namespace {

// Copies text into a fixed field, cut to fit, always NUL-ended.
template <std::size_t size>
void copyfield(char (&field)[size], std::string_view text) {
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

// A null error is ignored; otherwise every field is overwritten, and the message and warnings
// texts are cut to their fixed fields.
void report(const fatalrun& failure, wavelark_error* error) {
    if (error == nullptr) return;
    error->status = failure.status;
    error->stream = failure.stream;
    error->channel = failure.channel;
    error->line = failure.line;
    error->character = failure.character;
    copyfield(error->message, failure.message);
    copyfield(error->warnings, failure.warnings);
}

namespace {

// Builds an unpositioned failure: only status, stream and message are set here.
fatalrun failure(fatalrun::kind status, std::string message) {
    fatalrun f;
    f.status = status;
    f.stream = 2;
    f.message = std::move(message);
    return f;
}

}  // namespace

// The message names the function, as in "wavelark_open: tunedir is NULL".
fatalrun argumenterror(const char* function, const char* what) {
    return failure(fatalrun::argument, std::string(function) + ": " + what);
}

fatalrun outofmemory() { return failure(fatalrun::memory, "wavelark: out of memory"); }

// Overwrites error with status ok and an empty message and warnings, so it no longer shows an
// earlier failure.
void clear(wavelark_error* error) { report(failure(fatalrun::ok, ""), error); }

// Touches only the warnings text, leaving the status and message as they are.
void keepwarnings(const std::string& warnings, wavelark_error* error) {
    if (error != nullptr) copyfield(error->warnings, warnings);
}

}  // namespace capi

extern "C" {

// Two macro levels make the version macro expand before it is stringized; with
// WAVELARK_VERSION_MAJOR defined as 2 the text is "2", not the macro's name. The adjacent literals
// join into one static string.
#define WAVELARK_TEXT(number) #number
#define WAVELARK_NUMBER_TEXT(number) WAVELARK_TEXT(number)
const char* wavelark_version(void) {
    return WAVELARK_NUMBER_TEXT(WAVELARK_VERSION_MAJOR) "." WAVELARK_NUMBER_TEXT(
        WAVELARK_VERSION_MINOR) "." WAVELARK_NUMBER_TEXT(WAVELARK_VERSION_PATCH);
}

wavelark_tune* wavelark_open(const char* tunedir, unsigned flags, wavelark_error* error) {
    if (tunedir == nullptr) {
        capi::report(capi::argumenterror("wavelark_open", "tunedir is NULL"), error);
        return nullptr;
    }
    return capi::opentune(flags, error, "wavelark_open",
                          [&](bool loop) { return std::make_unique<wavelark>(tunedir, loop); });
}

// texts may be null for no texts; a null entry keeps an empty text in its place so later indexes
// stay aligned, and a null lengths array takes each text's length from strlen, so the texts must
// then be NUL-ended.
wavelark_tune* wavelark_open_memory(const char* channels, const char* const* texts,
                                    const size_t* lengths, int count, unsigned flags,
                                    wavelark_error* error) {
    if (count < 0) {
        capi::report(capi::argumenterror("wavelark_open_memory", "count is negative"), error);
        return nullptr;
    }
    return capi::opentune(flags, error, "wavelark_open_memory", [&](bool loop) {
        memorytune memory;
        // A null channels leaves the memory tune's channel list at its default.
        if (channels != nullptr) memory.channels = std::string(channels);
        for (int i = 0; i < count && texts != nullptr; ++i) {
            if (texts[i] == nullptr) {
                memory.texts.emplace_back();
                continue;
            }
            const std::size_t length = lengths != nullptr ? lengths[i] : std::strlen(texts[i]);
            memory.texts.emplace_back(std::string(texts[i], length));
        }
        return std::make_unique<wavelark>("", loop, &memory);
    });
}

// Deleting a null pointer does nothing, so closing NULL is allowed; the handle must not be used
// afterwards.
void wavelark_close(wavelark_tune* tune) {
    // The handle was handed out by the open functions; this takes it back.
    const std::unique_ptr<wavelark_tune> owned(tune);
}

int wavelark_channels(const wavelark_tune* tune) {
    return tune == nullptr ? -1 : tune->renderer->numchannels;
}

// Returns the score's source, the index text or one channel's text, or null when the tune, channel
// or text is missing; length, when not null, receives the size. The pointer is a std::string's
// data, so it is NUL-ended.
const char* wavelark_text(const wavelark_tune* tune, int channel, size_t* length) {
    if (tune == nullptr) return nullptr;
    const wavelark& renderer = *tune->renderer;
    if (channel == WAVELARK_SCORE_TEXT) {
        if (!renderer.score) return nullptr;
        if (length != nullptr) *length = renderer.score->source->size();
        return renderer.score->source->data();
    }
    if (channel != WAVELARK_INDEX_TEXT && (channel < 0 || channel >= renderer.numchannels))
        return nullptr;
    const std::shared_ptr<const std::string>& text =
        channel == WAVELARK_INDEX_TEXT ? renderer.indextext : renderer.channelfile[channel].text();
    if (!text) return nullptr;
    if (length != nullptr) *length = text->size();
    return text->data();
}

}  // extern "C"
