// The five generators, one frame per call: the shared steps in each one's
// order, then its shape at the phase fraction r with inflection f, scaled to
// the level L. A cycle of 0 never ends; its phase fraction would be infinite.
#include <cmath>
#include <cstdint>

#include "reference/state.h"

namespace reference {

namespace {

// Not 3.14159265358979: the sine of this "pi" is about 4e-11.
constexpr double pi = 3.14159265354979;

// The sample is the low 8 bits of the shape's value.
std::uint8_t low8(std::int32_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace

// High (the level) while r <= f, else 0; the level step runs only when high.
std::uint8_t square(notestate& n) {
    const frames entry = cyclestep(n, false);
    // An endless cycle of 0 frames stays low (r would be infinite).
    if (entry == 0) return 0;
    const float r = phasefraction(n.phase, entry);
    if (r > n.inflection) return 0;
    n.level = levelstep(n);
    return n.level;
}

// Rises to L over the fraction f of the cycle, falls back over the rest.
std::uint8_t tri(notestate& n) {
    const frames entry = cyclestep(n, false);
    n.level = levelstep(n);
    const std::uint8_t level = n.level;
    // The product chose silence while the cycle is 0 frames long.
    if (entry == 0) return 0;
    const float r = phasefraction(n.phase, entry);
    const float f = n.inflection;
    if (r < f) {
        const float x = r / f;
        const float y = static_cast<float>(level) * x;
        return low8(toint32(y));
    }
    if (r > f) {
        const float past = r - f;
        const double x = quotient(past, 1.0 - static_cast<double>(f));
        const double y = static_cast<double>(level) * x;
        return low8(level - toint32(y));
    }
    return level;
}

// The bit, redrawn at every eighth of the cycle, gates the level.
std::uint8_t noise(notestate& n, randomsequence& randoms) {
    advancephase(n);
    const frames k = n.cycle / 8;  // the cycle before this frame's update
    if (k != 0 && n.phase % k == 0) n.noisebit = randoms.next() & 1;
    endcycle(n, false);
    n.level = levelstep(n);
    return low8(n.level * n.noisebit);
}

// An upper half-sine over the fraction f of the cycle, a lower one after.
std::uint8_t sine(notestate& n) {
    const frames entry = cyclestep(n, false);
    n.level = levelstep(n);
    const std::uint8_t level = n.level;
    // The product chose silence while the cycle is 0 frames long.
    if (entry == 0) return 0;
    const float r = phasefraction(n.phase, entry);
    const float f = n.inflection;
    double angle = 0.0;
    if (r < f) {
        const float x = r / f;
        angle = static_cast<double>(x) * pi;
    } else {
        const float past = r - f;
        // With f = 1 a phase fraction rounded up to 1 gives 0 / 0: the
        // sample is then not a number and converts to 0.
        const double x = quotient(past, 1.0 - static_cast<double>(f));
        angle = x * pi + pi;
    }
    const double lifted = std::sin(angle) + 1.0;
    const double y = static_cast<double>(level) * lifted;
    return low8(toint32(y / 2.0));
}

// The triangle of tri in 16 steps per slope; its sweep and vibrato guards
// are exchanged.
std::uint8_t ptri(notestate& n) {
    const frames entry = cyclestep(n, true);
    n.level = levelstep(n);
    const std::uint8_t level = n.level;
    // The product chose silence while the cycle is 0 frames long.
    if (entry == 0) return 0;
    const float r = phasefraction(n.phase, entry);
    const float f = n.inflection;
    if (r < f) {
        const float x = r / f;
        const std::int32_t q = toint32(x * 16.0f);
        const double y = static_cast<double>(level) * (static_cast<double>(q) / 16.0);
        return low8(toint32(y));
    }
    if (r > f) {
        const float past = r - f;
        const double x = quotient(past, 1.0 - static_cast<double>(f));
        const std::int32_t q = toint32(x * 16.0);
        const double y = static_cast<double>(level) * (static_cast<double>(q) / 16.0);
        return low8(level - toint32(y));
    }
    return level;
}

}  // namespace reference
