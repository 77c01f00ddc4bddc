// --info: the tune's length, each channel's length, the peaks, the wraps and
// a safe gain, for people; nothing is written to disk.
#pragma once

#include "driver/options.h"
#include "libwavelark.h"

// Prints the report on the tune `tune` (as opened from run.tunedir, with
// --solo and --mute applied) on standard output. Every render is made in
// memory, a stretch of frames at a time; the safe gain takes a render per
// probe, each of a tune opened again from the folder. Returns the exit
// status: 0, or 1 after printing the error that stopped it.
int inforeport(wavelark_tune* tune, const settings& run);
