/*
 * Turns counts and frame totals into the short texts the reports print, such as "3 blocks" or a
 * clock time.
 */
#include "driver/frametime.h"

#include <array>

#include "libwavelark.h"

std::string counted(std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string clocktime(std::int64_t frames) {
    std::array<char, 32> text{};
    wavelark_clock(frames, text.data(), text.size());
    return text.data();
}
