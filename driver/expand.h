// wavelark -d NAME.wlks --expand DIR: the notation a score compiles to,
// written as a tune folder.
#pragma once

#include "driver/options.h"

// Compiles the score of `run` and writes channels.txt and channelN.wlk into
// run.expand, creating the folder when it is missing. Each file appears
// whole or not at all; a folder that holds files other than these is
// refused, and so is a score with an error (printed as a render prints it).
// Returns the exit status.
int expandscore(const settings& run);
