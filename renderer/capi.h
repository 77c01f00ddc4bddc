// What the C entry points share: the handle behind `wavelark_tune` and the
// turning of the renderer's errors into `wavelark_error` values. Nothing
// thrown inside the renderer may cross into C.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "include/libwavelark.h"
#include "renderer/wavelark.h"

struct wavelark_tune {
    std::unique_ptr<wavelark> renderer;
    // The frame the next render starts at: frames rendered and sought since
    // the opening or the last rewind. Read by wavelark_tell from any thread.
    std::atomic<std::int64_t> position{0};
    // Set by the first error met while rendering; from then on the tune
    // renders no more.
    std::optional<fatalrun> failure;
};

namespace capi {

// Fills `error`, if given, with a renderer error.
void report(const fatalrun& failure, wavelark_error* error);
// A caller's mistake: the function's name and what is wrong.
fatalrun argumenterror(const char* function, const char* what);
fatalrun outofmemory();
// Marks `error`, if given, as no error, keeping no warnings.
void clear(wavelark_error* error);

// Runs `body`, turning whatever it throws into an error value: returns
// `failed` then, with `error` filled. Errors thrown while rendering also
// end the tune's rendering for good when `tune` is given.
template <class result, class work>
result guarded(wavelark_tune* tune, wavelark_error* error, result failed, work body) {
    try {
        return body();
    } catch (const fatalrun& failure) {
        if (tune != nullptr) tune->failure = failure;
        report(failure, error);
    } catch (const std::bad_alloc&) {
        if (tune != nullptr) tune->failure = outofmemory();
        report(outofmemory(), error);
    }
    return failed;
}

// Copies the loader's warnings into `error`, if given.
void keepwarnings(const std::string& warnings, wavelark_error* error);

// A tune on a renderer built by `build`, or NULL with the error.
template <class builder>
wavelark_tune* opentune(unsigned flags, wavelark_error* error, const char* function,
                        builder build) {
    if ((flags & ~WAVELARK_LOOP) != 0) {
        report(argumenterror(function, "unknown flags"), error);
        return nullptr;
    }
    return guarded<wavelark_tune*>(nullptr, error, nullptr, [&] {
        auto tune = std::make_unique<wavelark_tune>();
        tune->renderer = build((flags & WAVELARK_LOOP) != 0);
        clear(error);
        keepwarnings(tune->renderer->warnings, error);
        return tune.release();
    });
}

}  // namespace capi
