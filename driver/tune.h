// The tune a run renders: opened through the library, with the library's
// warnings and errors printed where the program has always printed them.
#pragma once

#include <memory>
#include <ostream>

#include "driver/options.h"
#include "libwavelark.h"

// Exit status of every error in the tune folder, the notation or the output.
inline constexpr int fatalstatus = 1;

struct closetune {
    void operator()(wavelark_tune* tune) const { wavelark_close(tune); }
};
using tunehandle = std::unique_ptr<wavelark_tune, closetune>;

// Where a message for standard output (stream 1) or standard error (2)
// goes: with "-o -" standard output carries the WAV, so both go to
// standard error.
std::ostream& messagestream(int stream, const settings& run);

// Prints an error of the library on the stream it names, in the form the
// command line asks for; a notation error of `tune` shows the character
// at its position as the library read it.
void printerror(const wavelark_error& error, const settings& run,
                const wavelark_tune* tune = nullptr);

// Opens the tune folder of `run` and prints the loader's warnings on
// standard error. When the folder cannot be opened, prints the error and
// returns null.
tunehandle opentune(const settings& run);
