/*
 * Adapts each wavelark generator to the single spangenerator signature that the wave-type table
 * holds, so any wave type runs through the same pointer. Each adapter drops the arguments its
 * generator does not take. The table's names and which types sound are also exposed to C callers.
 */
#include "renderer/wavetypes.h"

namespace {

using note = wavelark::notespec;
using cache = steps::phasecache;
using randoms = steps::randomsequence;

// Only the pulse passes `high` on, which matches its levelstore::highframes entry.
void square(note& n, cache* c, randoms&, std::uint8_t* s, std::uint8_t* l, frames count,
            std::uint8_t* high) {
    wavelark::square(n, c, s, l, count, high);
}

void tri(note& n, cache* c, randoms&, std::uint8_t* s, std::uint8_t* l, frames count,
         std::uint8_t*) {
    wavelark::tri(n, c, s, l, count);
}

// Noise draws from the random sequence and takes no phase cache.
void noise(note& n, cache*, randoms& r, std::uint8_t* s, std::uint8_t* l, frames count,
           std::uint8_t*) {
    wavelark::noise(n, r, s, l, count);
}

void sine(note& n, cache* c, randoms&, std::uint8_t* s, std::uint8_t* l, frames count,
          std::uint8_t*) {
    wavelark::sine(n, c, s, l, count);
}

void ptri(note& n, cache* c, randoms&, std::uint8_t* s, std::uint8_t* l, frames count,
          std::uint8_t*) {
    wavelark::ptri(n, c, s, l, count);
}

}  // namespace

namespace waves {

// The pulse recomputes its level only in its high frames; every other
// generator in every frame.
const std::array<wavetype, WAVELARK_WAVE_TYPES> table = {{
    {"square", square, false, false, levelstore::highframes},
    {"triangle", tri, true, false, levelstore::everyframe},
    {"noise", noise, false, true, levelstore::everyframe},
    {"sine", sine, true, false, levelstore::everyframe},
    {"stepped triangle", ptri, true, false, levelstore::everyframe},
}};

}  // namespace waves

extern "C" {

// A type above the table reads as the substitute's name, because played maps it there. Only
// negative types read as "silent".
const char* wavelark_wave_name(int wavetype) {
    const waves::wavetype* type = waves::played(wavetype);
    return type != nullptr ? type->name : "silent";
}

// Gives 1 for every non-negative type, since a type above the table plays as the substitute.
int wavelark_wave_sounds(int wavetype) { return waves::played(wavetype) != nullptr ? 1 : 0; }

}  // extern "C"
