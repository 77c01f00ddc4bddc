// Frames and counts as people read them.
#pragma once

#include <cstdint>
#include <string>

#include "libwavelark.h"

// Frames in a second of output.
inline constexpr int framespersecond = WAVELARK_SAMPLE_RATE;

// A frame count as minutes, seconds and milliseconds, cut to the
// millisecond: 1:02.500.
std::string clocktime(std::int64_t frames);

// A count and its noun, plural unless the count is 1: "1 error", "3 blocks".
std::string counted(std::uint64_t n, const char* what);
