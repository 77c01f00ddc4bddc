/*
 * Derives the per-channel stem file name by putting "-chN" in front of a trailing ".wav", or after
 * the whole output name.
 */
#include "driver/stems.h"

#include <string_view>

std::string stempath(const std::string& outfile, int channel) {
    constexpr std::string_view extension = ".wav";
    // The name must be longer than ".wav" and must not end in "/.wav". So ".wav" gives
    // ".wav-ch0.wav" and "dir/.wav" gives "dir/.wav-ch0.wav".
    const bool named = outfile.size() > extension.size() && outfile.ends_with(extension) &&
                       outfile[outfile.size() - extension.size() - 1] != '/';
    const std::string base = named ? outfile.substr(0, outfile.size() - extension.size()) : outfile;
    return base + "-ch" + std::to_string(channel) + std::string(extension);
}
