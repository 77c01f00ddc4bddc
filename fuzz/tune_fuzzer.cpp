// A whole tune, whatever its files hold, from memory and from a folder.
//
// Input: one mode byte, then up to five parts separated by the line "====":
// channels.txt, then channel0.wlk to channel3.wlk. Parts beyond the fifth
// are ignored, and a channel file without a part is missing. A part that
// reads exactly "<dir>" becomes a directory in the file's place (missing
// from the memory tune), one that reads exactly "<none>" leaves the file out.
//   bit 0:    the tune folder is named with a trailing "/"
//   bit 3:    the tune loops (WAVELARK_LOOP)
//   bit 4:    the first block is 16-bit, and so are the even and uneven renders
//   bits 5-7: the gain (see fuzzing::gainfor)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

namespace {

constexpr std::string_view separator = "\n====\n";
constexpr std::string_view directorypart = "<dir>";
constexpr std::string_view absentpart = "<none>";

fuzzing::tunefile fileof(std::string_view part) {
    if (part == directorypart) return {fuzzing::tunefile::kind::directory, {}};
    if (part == absentpart) return {fuzzing::tunefile::kind::absent, {}};
    return {fuzzing::tunefile::kind::text, part};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzzing::tuneinput input;
    for (int part = 0; part <= fuzzing::channelfiles; ++part) {
        const std::size_t end = text.find(separator);
        fuzzing::tunefile& file = part == 0 ? input.index : input.channels[part - 1];
        file = fileof(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + separator.size());
    }

    fuzzing::renderplan plan;
    plan.folder = true;
    plan.trailingslash = (mode & 1u) != 0;
    plan.loop = (mode & 8u) != 0;
    plan.sixteenfirst = (mode & 16u) != 0;
    plan.gain = fuzzing::gainfor(mode >> 5u);
    fuzzing::run(input, plan);
    return 0;
}
