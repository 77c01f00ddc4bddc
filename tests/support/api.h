// Helpers for tests of the library through its public C API: owned handles,
// whole renders, and tunes read into memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libwavelark.h"
#include "support/scratch.h"

namespace testing_support {

struct closetune {
    void operator()(wavelark_tune* tune) const { wavelark_close(tune); }
};
using tunehandle = std::unique_ptr<wavelark_tune, closetune>;

// Opens a tune folder; a failure fails the test.
inline tunehandle openfolder(const std::filesystem::path& dir, unsigned flags = 0) {
    wavelark_error error{};
    tunehandle tune(wavelark_open(dir.c_str(), flags, &error));
    EXPECT_TRUE(tune) << error.message;
    return tune;
}

// A tune folder's texts, as wavelark_open_memory takes them; a file that
// does not exist is absent.
struct tunetexts {
    std::optional<std::string> channels;
    std::vector<std::optional<std::string>> texts;
};

inline tunetexts readtexts(const std::filesystem::path& dir, int count) {
    tunetexts t;
    auto read = [](const std::filesystem::path& file) -> std::optional<std::string> {
        if (!std::filesystem::is_regular_file(file)) return std::nullopt;
        return readfile(file);
    };
    t.channels = read(dir / "channels.txt");
    for (int c = 0; c < count; ++c)
        t.texts.push_back(read(dir / ("channel" + std::to_string(c) + ".wlk")));
    return t;
}

// Opens texts through wavelark_open_memory.
inline wavelark_tune* openmemory(const tunetexts& t, unsigned flags, wavelark_error* error) {
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    for (const auto& text : t.texts) {
        texts.push_back(text ? text->data() : nullptr);
        lengths.push_back(text ? text->size() : 0);
    }
    return wavelark_open_memory(t.channels ? t.channels->c_str() : nullptr, texts.data(),
                                lengths.data(), static_cast<int>(texts.size()), flags, error);
}

// A whole render as the program writes its data: blocks of `blockframes`
// frames until the tune has ended, 16-bit values low byte first. On an
// error, the error and what was rendered before it.
struct rendering {
    std::vector<std::uint8_t> data;
    std::uint64_t tuneframes = 0;  // the sum of what the render calls returned
    std::optional<wavelark_error> error;
};

// At most `blocks` blocks, for a looping tune.
inline rendering renderall(wavelark_tune* tune, bool sixteen, float gain = 1.0f,
                           std::size_t blockframes = 11025, std::size_t blocks = SIZE_MAX) {
    rendering r;
    std::vector<std::int16_t> block16(2 * blockframes);
    std::vector<std::uint8_t> block8(2 * blockframes);
    for (std::size_t done = 0; done < blocks && !wavelark_ended(tune); ++done) {
        wavelark_error error{};
        const long n = sixteen ? wavelark_render16(tune, block16.data(), blockframes, gain, &error)
                               : wavelark_render8(tune, block8.data(), blockframes, gain, &error);
        if (n < 0) {
            r.error = error;
            break;
        }
        r.tuneframes += static_cast<std::uint64_t>(n);
        if (sixteen) {
            for (const std::int16_t v : block16) {
                r.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
                r.data.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v)) >> 8));
            }
        } else {
            r.data.insert(r.data.end(), block8.begin(), block8.end());
        }
    }
    return r;
}

inline rendering renderfolder(const std::filesystem::path& dir, bool sixteen, float gain = 1.0f,
                              std::size_t blockframes = 11025) {
    const tunehandle tune = openfolder(dir);
    if (!tune) return {};
    return renderall(tune.get(), sixteen, gain, blockframes);
}

// The folders of the bundled example tunes.
inline std::vector<std::filesystem::path> exampletunes() {
    std::vector<std::filesystem::path> tunes;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(WAVELARK_SOURCE_DIR) / "examples"))
        if (std::filesystem::exists(entry.path() / "channels.txt")) tunes.push_back(entry.path());
    std::sort(tunes.begin(), tunes.end());
    return tunes;
}

}  // namespace testing_support
