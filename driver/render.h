#pragma once

#include <ostream>

#include "driver/options.h"

// Exit status of every error in the tune folder, the notation or the output.
inline constexpr int fatalstatus = 1;

// Where a message for standard output (stream 1) or standard error (2)
// goes: with "-o -" standard output carries the WAV, so both go to
// standard error.
std::ostream& messagestream(int stream, const settings& run);

// Renders the tune of `run` into its output file, block by block, and
// prints the error that stops it, if any. Returns the process's exit status.
int render(const settings& run);
