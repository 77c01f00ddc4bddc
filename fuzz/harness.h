// What both fuzz targets share: a tune described by the input, opened and
// rendered through the library's public C API (libwavelark.h) only, and the
// checks that every call either succeeded cleanly or returned exactly one
// well-formed error.
//
// For each input the tune is opened from memory (and, where the target asks,
// also from a scratch folder holding the same files) and:
//   - rendered in blocks of every shape (1 frame, 0 frames with and without a
//     buffer, odd and large blocks; 8- and 16-bit alternating; with and
//     without stems), then twice more in one width, cut into even and into
//     uneven blocks, which must give the same values, the same end and the
//     same error; each render is bounded, so no duration holds the fuzzer up;
//   - measured with wavelark_frames, which must equal the frames the renders
//     returned once they reach the end, or be the error rendering meets, and
//     checked with wavelark_check, whose error for a channel must be the one
//     rendering meets there;
//   - rendered briefly with stems, one channel muted: each stem must equal a
//     render with every other channel muted, and at unity gain the stems of
//     the channels heard must add up, wrap for wrap, to the mix, and their
//     wide sum must leave the width exactly wavelark_wrapped times;
//   - from a folder, rendered once more: the same bytes and the same
//     messages (naming the folder instead of "tune") as the memory tune.
// Every value after a tune's end must be silence, every error a single line
// of a known form with an in-range position, and nothing may be printed. A
// violated check prints what it found and aborts, which libFuzzer reports as
// a crash and keeps the input of.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "libwavelark.h"

namespace fuzzing {

// A tune handle that closes itself.
struct closetune {
    void operator()(wavelark_tune* tune) const { wavelark_close(tune); }
};
using tunehandle = std::unique_ptr<wavelark_tune, closetune>;

// The channel files a tune folder may hold.
inline constexpr int channelfiles = WAVELARK_MAX_CHANNELS;

// One file of a tune as an input describes it.
struct tunefile {
    enum class kind { text, absent, directory };
    kind what = kind::absent;
    std::string_view text;  // the file's bytes, for kind::text
};

struct tuneinput {
    tunefile index;                               // channels.txt
    std::array<tunefile, channelfiles> channels;  // channel0.wlk to channel3.wlk
};

struct renderplan {
    bool loop = false;          // opened with WAVELARK_LOOP
    bool sixteenfirst = false;  // the first block is 16-bit, and the even and uneven renders
    float gain = 1.0f;
    // Also open the tune from a scratch folder and compare it with the
    // memory tune; a directory in a file's place exists only there (the
    // memory tune has no such file).
    bool folder = false;
    bool trailingslash = false;  // the folder is named with a trailing "/"
};

// One of eight gains: exactly 1, just below 1, tiny, large, negative, one
// that overflows every share, infinity and not-a-number.
float gainfor(unsigned index);

// Opens, measures, checks and renders the tune as described above.
void run(const tuneinput& input, const renderplan& plan);

}  // namespace fuzzing
