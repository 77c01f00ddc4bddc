/*
 * Renders the tune through the library into buffers sized once at construction, either 8-bit or
 * 16-bit, and hands out their bytes in WAV data order. The constructor fills only the buffers of
 * the chosen width, and for stems an array of pointers that the library's stems calls write
 * through. render records how many frames the last call filled, and mix and stem expose only those
 * frames. On a big-endian host the 16-bit bytes come from one shared swap buffer, so a span lasts
 * only until the next mix or stem call.
 */
#include "driver/blockrender.h"

#include <bit>

namespace {

// 16-bit values as the file holds them, low byte first: a little-endian
// host's own bytes, and on any other host a copy put in that order.
std::span<const std::uint8_t> filebytes(const std::vector<std::int16_t>& values, std::size_t count,
                                        std::vector<std::uint8_t>& swapped) {
    if constexpr (std::endian::native == std::endian::little) {
        // The values already sit low byte first in memory, so they are viewed in place without
        // copying.
        return {reinterpret_cast<const std::uint8_t*>(values.data()), 2 * count};
    } else {
        swapped.resize(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint16_t>(values[i]);
            swapped[2 * i] = static_cast<std::uint8_t>(v & 0xFFu);
            swapped[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return swapped;
    }
}

}  // namespace

blockrender::blockrender(bool sixteen, std::size_t frames, int stems) : sixteen(sixteen) {
    const std::size_t values = 2 * frames;
    const auto count = static_cast<std::size_t>(stems);
    if (sixteen) {
        mix16.resize(values);
        stems16.assign(count, std::vector<std::int16_t>(values));
        // The pointers are taken after the stems are sized and stay valid because the stems are
        // never resized again.
        for (auto& stem : stems16) stempointers16.push_back(stem.data());
    } else {
        mix8.resize(values);
        stems8.assign(count, std::vector<std::uint8_t>(values));
        for (auto& stem : stems8) stempointers8.push_back(stem.data());
    }
}

long blockrender::render(wavelark_tune* tune, std::size_t frames, float gain,
                         wavelark_error& error) {
    // Zeroed first so that after a failed render, mix and stem return empty spans.
    rendered = 0;
    long tuneframes = 0;
    if (sixteen)
        tuneframes = stems16.empty()
                         ? wavelark_render16(tune, mix16.data(), frames, gain, &error)
                         : wavelark_render16_stems(tune, mix16.data(), stempointers16.data(),
                                                   frames, gain, &error);
    else
        tuneframes = stems8.empty()
                         ? wavelark_render8(tune, mix8.data(), frames, gain, &error)
                         : wavelark_render8_stems(tune, mix8.data(), stempointers8.data(), frames,
                                                  gain, &error);
    // The whole block counts, including silence after the tune ends: a tune ending 300 frames into
    // a 1024-frame block returns 300 while rendered becomes 1024.
    if (tuneframes >= 0) rendered = frames;
    return tuneframes;
}

std::span<const std::uint8_t> blockrender::mix() const {
    if (!sixteen) return {mix8.data(), 2 * rendered};
    // Two values per stereo frame; filebytes turns that count of values into twice as many bytes.
    return filebytes(mix16, 2 * rendered, swapped);
}

std::span<const std::uint8_t> blockrender::stem(int channel) const {
    const auto c = static_cast<std::size_t>(channel);
    if (!sixteen) return {stems8[c].data(), 2 * rendered};
    return filebytes(stems16[c], 2 * rendered, swapped);
}
