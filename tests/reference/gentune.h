// Random valid tunes for differential tests, deterministic per seed and
// kind. A port of bench/difftest/gentune.py (with its own random numbers, so
// a seed gives other tunes than the script's), with the same kinds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace reference {

// Which features a generated tune leans toward.
enum class tunekind {
    general,     // every command in a plain mix
    ring,        // ring modulation on every channel, partners higher and lower
    sweep,       // sweeps and vibratos on every wave type
    shortnotes,  // notes and rests of 1 to 20 frames on four channels
    arpeggio,    // fast arpeggios with envelopes
    everything,  // every effect set before every note
    floor,       // sweeps falling to a cycle of 1 frame (or past 0 on the stepped
                 // triangle) and deep vibratos on every wave type, short periods
};

// Every kind, in the order above, and their names as gentune.py spells them.
const std::vector<tunekind>& allkinds();
std::string kindname(tunekind kind);

// A tune directory's files: channels.txt and one text per channel.
struct tunefiles {
    std::string index;
    std::vector<std::string> channels;
};

tunefiles gentune(std::uint64_t seed, tunekind kind);

// Writes channels.txt and channel<i>.wlk into `dir`, creating it.
void writetune(const tunefiles& files, const std::filesystem::path& dir);

}  // namespace reference
