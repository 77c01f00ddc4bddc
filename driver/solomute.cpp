/*
 * Checks the --solo and --mute lists against the tune's channel count, then tells the library,
 * channel by channel, whether each one is heard in the mix.
 */
#include "driver/solomute.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A list that was not given holds no channel, so `listed` is false for every channel.
bool listed(const std::optional<std::vector<int>>& channels, int channel) {
    return channels && std::find(channels->begin(), channels->end(), channel) != channels->end();
}

// "channels 0 to 3", "channels 0 and 1", "channel 0 only", "no channels".
std::string channelsof(int count) {
    if (count <= 0) return "no channels";
    if (count == 1) return "channel 0 only";
    if (count == 2) return "channels 0 and 1";
    return "channels 0 to " + std::to_string(count - 1);
}

// Only numbers at or above `count` are refused. For example, with 2 channels, --solo 3 throws a
// message ending "(it has channels 0 and 1)".
void checklist(const char* option, const std::optional<std::vector<int>>& channels, int count) {
    if (!channels) return;
    for (const int channel : *channels)
        if (channel >= count)
            throw commandlineerror(std::string("bad value for ") + option +
                                   ": the tune has no channel " + std::to_string(channel) +
                                   " (it has " + channelsof(count) + ")");
}

}  // namespace

bool sounds(const settings& run, int channel) {
    // A channel that is both soloed and muted stays silent, because the mute check is applied
    // after the solo check.
    return (!run.solo || listed(run.solo, channel)) && !listed(run.mute, channel);
}

void chooseheard(wavelark_tune* tune, const settings& run) {
    const int count = wavelark_channels(tune);
    // Both lists are checked before any channel is muted, so a bad number throws while the tune is
    // still unchanged.
    checklist("--solo", run.solo, count);
    checklist("--mute", run.mute, count);
    for (int channel = 0; channel < count; ++channel)
        wavelark_mute(tune, channel, sounds(run, channel) ? 0 : 1);
}
