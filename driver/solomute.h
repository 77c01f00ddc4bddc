// --solo and --mute: which channels of the tune the mix holds.
#pragma once

#include "driver/options.h"
#include "libwavelark.h"

// True when channel `channel` sounds in the mix: it is soloed, or no
// channel is, and it is not muted.
bool sounds(const settings& run, int channel);

// Checks the --solo and --mute channels of `run` against the channels the
// tune has, and mutes every channel that does not sound. A muted channel
// still modulates its ring partner and still draws its noise, so the
// channels that sound are exactly as in the full mix. Throws
// commandlineerror, naming the channel, for a number the tune does not have.
void chooseheard(wavelark_tune* tune, const settings& run);
