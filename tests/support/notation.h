// Helpers for tests of the channel reader and its commands: a renderer built
// on channel texts in a scratch folder, a way to run a channel's events one
// after another, and the exact diagnostic it must stop with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/wavelark.h"
#include "support/scratch.h"

namespace testing_support {

// Writes a tune of square-wave channels, channel i holding channels[i].
inline std::filesystem::path writetune(const scratchdir& dir,
                                       const std::vector<std::string>& channels) {
    std::string index = std::to_string(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) index += " 0";
    return dir.tune("tune", index + "\n", channels);
}

// A renderer on the tune at `path`, reading its channels as the render loop
// would, but without rendering frames.
inline std::unique_ptr<wavelark> opentune(const std::filesystem::path& path, bool loop = false) {
    return std::make_unique<wavelark>(path.c_str(), loop);
}

inline std::unique_ptr<wavelark> loadtune(const scratchdir& dir,
                                          const std::vector<std::string>& channels,
                                          bool loop = false) {
    return opentune(writetune(dir, channels), loop);
}

// Lets channel ch read up to its `events`-th event, as if every event ended
// the moment it began; the state of the last event started stays in place.
inline void readevents(wavelark& w, int ch, int events) {
    for (int e = 0; e < events; ++e) {
        w.playing[ch] = false;
        w.readcommands(ch);
    }
}

// Loads the tune and reads channel ch to its end, as if every event ended
// the moment it began. Returns the error that stopped the reading, if any.
inline std::optional<fatalrun> readtoend(const std::filesystem::path& path, int ch) {
    try {
        const auto w = opentune(path);
        // Bounded, so that a reader stuck on one character fails the test.
        for (int calls = 0; calls < 10000 && w->good[ch]; ++calls) {
            w->playing[ch] = false;
            w->readcommands(ch);
        }
        EXPECT_FALSE(w->good[ch]) << "the reading did not reach the end";
    } catch (const fatalrun& failure) {
        return failure;
    }
    return std::nullopt;
}

// The line the program prints for this notation error.
inline std::string errorline(const std::string& message, int character, int line, int channel) {
    return "ERROR: " + message + " at character " + std::to_string(character) + " of line " +
           std::to_string(line) + " of channel " + std::to_string(channel);
}

// Checks that reading stopped with exactly this notation error, at this
// position, for standard output.
inline void expectnotationerror(const std::optional<fatalrun>& got, const std::string& message,
                                int character, int line, int channel) {
    ASSERT_TRUE(got.has_value()) << "no error; expected " << message;
    EXPECT_EQ(got->message, errorline(message, character, line, channel));
    EXPECT_EQ(got->status, fatalrun::notation);
    EXPECT_EQ(got->stream, 1);
    EXPECT_EQ(got->channel, channel);
    EXPECT_EQ(got->line, line);
    EXPECT_EQ(got->character, character);
}

// A one-channel notation text and the error it must stop with.
struct notationerror {
    std::string text;
    std::string message;
    int character;
    int line;
};

// Checks that each text, alone in channel 0, stops the reading with exactly
// its error.
template <class cases>
void expectnotationerrors(const scratchdir& dir, const cases& errors) {
    for (const notationerror& c : errors) {
        SCOPED_TRACE(c.text);
        const auto tune = writetune(dir, {c.text});
        expectnotationerror(readtoend(tune, 0), c.message, c.character, c.line, 0);
    }
}

}  // namespace testing_support
