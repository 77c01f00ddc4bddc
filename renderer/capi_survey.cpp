// The C entry points that read a tune without rendering it: wavelark_frames
// and wavelark_check.
#include "renderer/capi.h"

extern "C" {

int64_t wavelark_frames(wavelark_tune* tune, wavelark_channel_info* channels,
                        wavelark_error* error) {
    if (tune == nullptr) {
        capi::report(capi::argumenterror("wavelark_frames", "tune is NULL"), error);
        return -1;
    }
    if (tune->renderer->loop) {
        capi::report(capi::argumenterror("wavelark_frames", "a looping tune has no length"), error);
        return -1;
    }
    if (tune->failure) {
        capi::report(*tune->failure, error);
        return -1;
    }
    // Measuring works on a copy: an error there leaves the tune as it was.
    return capi::guarded<std::int64_t>(nullptr, error, -1, [&] {
        std::vector<channellength> lengths;
        const std::uint64_t length = tune->renderer->measure(lengths);
        for (std::size_t ch = 0; channels != nullptr && ch < lengths.size(); ++ch)
            channels[ch] = {lengths[ch].inputend, lengths[ch].ringson ? 1 : 0, lengths[ch].length};
        capi::clear(error);
        return static_cast<std::int64_t>(length);
    });
}

int wavelark_check(wavelark_tune* tune, wavelark_error* errors) {
    if (tune == nullptr) return -1;
    int failing = 0;
    for (int ch = 0; ch < tune->renderer->numchannels; ++ch) {
        wavelark_error* error = errors != nullptr ? &errors[ch] : nullptr;
        const bool failed = capi::guarded<bool>(nullptr, error, true, [&] {
            const std::optional<fatalrun> first = tune->renderer->check(ch);
            if (first) {
                capi::report(*first, error);
                return true;
            }
            capi::clear(error);
            return false;
        });
        failing += failed ? 1 : 0;
    }
    return failing;
}

}  // extern "C"
