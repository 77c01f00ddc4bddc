#pragma once

#include "driver/options.h"

// Exit status of every error in the tune folder, the notation or the output.
inline constexpr int fatalstatus = 1;

// Renders the tune of `run` into its output file, block by block, and
// prints the error that stops it, if any. Returns the process's exit status.
int render(const settings& run);
