// One channel's notation, whatever its bytes, as a tune in memory.
//
// Input: one mode byte, then the notation of channel 0 verbatim.
//   bits 0-2: the wave type written to channels.txt (0-4, then -1, 9, -7:
//             9 falls back to square, -1 and -7 are silent)
//   bit 3:    the tune loops (WAVELARK_LOOP)
//   bit 4:    the first block is 16-bit, and so are the even and uneven renders
//   bits 5-7: the gain (see fuzzing::gainfor)
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.h"

namespace {
constexpr std::array<int, 8> wavetypes = {0, 1, 2, 3, 4, -1, 9, -7};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string index = "1 " + std::to_string(wavetypes[mode & 7u]) + "\n";

    fuzzing::tuneinput input;
    input.index = {fuzzing::tunefile::kind::text, index};
    input.channels[0] = {fuzzing::tunefile::kind::text,
                         std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};

    fuzzing::renderplan plan;
    plan.loop = (mode & 8u) != 0;
    plan.sixteenfirst = (mode & 16u) != 0;
    plan.gain = fuzzing::gainfor(mode >> 5u);
    fuzzing::run(input, plan);
    return 0;
}
