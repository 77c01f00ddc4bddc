// --stems: one WAV per channel beside the output.
#pragma once

#include <string>

// The file of channel `channel`'s stem for the output `outfile`:
// "song.wav" gives "song-ch0.wav", and a name that does not end in ".wav"
// gets "-ch0.wav" appended ("song" gives "song-ch0.wav", "song.WAV"
// "song.WAV-ch0.wav"). The folder is the output's, as given.
std::string stempath(const std::string& outfile, int channel);
