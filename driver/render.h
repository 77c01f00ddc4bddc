#pragma once

#include "driver/options.h"
#include "driver/tune.h"

// Runs what `run` asks of its tune, apart from --check: renders it into its
// output file (and with --stems, a file per channel beside it) block by
// block, streams it to standard output for "-o -", or prints the --info
// report. Prints the error that stops it, if any, and returns the process's
// exit status. Throws commandlineerror for a --solo or --mute channel the
// tune does not have, or "-o -" onto a terminal, and outputfailure for an
// output that cannot be written.
int render(const settings& run);
