// "-o -": the WAV goes to standard output as it renders, to play through a
// pipe.
#pragma once

#include "driver/options.h"
#include "libwavelark.h"

// Throws commandlineerror when standard output is a terminal: audio does
// not belong on a screen.
void refuseterminal();

// Writes the tune's WAV to standard output: a complete header first, its
// length measured from the notation, then the data a stretch at a time, so
// that memory stays the same however long the tune is. Every notation
// error is found, and printed on standard error, before the first byte;
// the bytes are those "-o file" writes with the same options. Returns the
// exit status; throws outputfailure for a standard output that was closed
// when the run started, a tune too long for a WAV, or a failed write (a
// reader that has gone is one), when the run ends at once.
int streamtostandardoutput(wavelark_tune* tune, const settings& run);
