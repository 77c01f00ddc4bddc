// Frames as people read them.
#pragma once

#include <cstdint>
#include <string>

// Frames in a second of output.
inline constexpr int framespersecond = 44100;

// A frame count as minutes, seconds and milliseconds, cut to the
// millisecond: 1:02.500.
std::string clocktime(std::int64_t frames);
