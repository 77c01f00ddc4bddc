// Stretches of frames rendered through the library, held as a WAV's data
// holds them: the mix and, when asked, each channel's stem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "libwavelark.h"

class blockrender {
public:
    // Room for `frames` stereo frames of 8-bit (or, with `sixteen`, 16-bit)
    // values, and for the stems of `stems` channels (0: none).
    blockrender(bool sixteen, std::size_t frames, int stems = 0);

    // Renders the tune's next `frames` frames (at most the room) at `gain`:
    // the tune's frames, then silence once it has ended. Returns how many of
    // them belong to the tune, or -1 with `error` filled.
    long render(wavelark_tune* tune, std::size_t frames, float gain, wavelark_error& error);

    // The bytes of the last render's frames, of the mix and of channel
    // `channel`'s stem: 8-bit values as they are, 16-bit values low byte
    // first whatever the host. Valid until the next call of any of these.
    std::span<const std::uint8_t> mix() const;
    std::span<const std::uint8_t> stem(int channel) const;

    // Value `index` of the last render's mix, counted from its first frame's
    // left value: 0 to 255 for 8-bit, -32768 to 32767 for 16-bit.
    std::int32_t value(std::size_t index) const {
        return sixteen ? std::int32_t{mix16[index]} : std::int32_t{mix8[index]};
    }

private:
    bool sixteen;
    std::size_t rendered = 0;  // frames of the last render
    // Only the buffers of the width in use are filled.
    std::vector<std::uint8_t> mix8;
    std::vector<std::int16_t> mix16;
    std::vector<std::vector<std::uint8_t>> stems8;
    std::vector<std::vector<std::int16_t>> stems16;
    std::vector<std::uint8_t*> stempointers8;
    std::vector<std::int16_t*> stempointers16;
    // 16-bit bytes in file order, on a host that does not keep them so.
    mutable std::vector<std::uint8_t> swapped;
};
