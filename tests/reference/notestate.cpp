// The steps every generator shares: the cycle step with its sweep or vibrato
// update, the modulation triangle, the level step with its envelope or
// tremolo, and the phase fraction. Single-precision steps convert each
// integer to float and round every quotient and product to float.
#include <cmath>
#include <cstdint>
#include <limits>

#include "reference/state.h"

namespace reference {

std::int32_t toint32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

double quotient(double a, double b) {
    if (b != 0.0) return a / b;
    if (a == 0.0 || std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    return std::signbit(a) == std::signbit(b) ? infinity : -infinity;
}

std::uint8_t tobyte(std::int32_t value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return static_cast<std::uint8_t>(value);
}

namespace {

// a + b in 32-bit two's complement.
std::int32_t wrapadd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// q / w * depth in single precision, truncated.
std::int32_t scaled(frames q, frames w, std::int32_t depth) {
    const float ratio = static_cast<float>(q) / static_cast<float>(w);
    const float product = ratio * static_cast<float>(depth);
    return toint32(product);
}

// 1 once the offset would take the cycle to 0 or below; otherwise P + t.
frames floorrule(std::int32_t period, std::int32_t t) {
    // -t compared in 64 bits, so that the lowest t is not its own negation.
    if (t < 0 && -static_cast<std::int64_t>(t) >= period) return 1;
    return static_cast<frames>(wrapadd(period, t));
}

// P + t as signed 32-bit, 65535 in place of 0; a negative sum is stored as
// its unsigned value, a cycle of more than 4 billion frames.
frames zerorule(std::int32_t period, std::int32_t t) {
    const std::int32_t v = wrapadd(period, t);
    if (v == 0) return 65535;
    return static_cast<frames>(v);
}

}  // namespace

frames advancephase(notestate& n) {
    const frames entry = n.cycle;
    n.phase = n.phase + 1;
    return entry;
}

void endcycle(notestate& n, bool exchanged) {
    if (n.phase == n.cycle) {
        n.phase = 0;
        cycleupdate(n, exchanged);
    }
}

frames cyclestep(notestate& n, bool exchanged) {
    const frames entry = advancephase(n);
    endcycle(n, exchanged);
    return entry;
}

void cycleupdate(notestate& n, bool exchanged) {
    const frames s = n.sample;
    const std::int32_t p = n.period;
    const frames r = n.sweeprun;
    const std::int32_t d = n.sweeprise;
    if (!n.vibrato) {
        std::int32_t t = 0;
        // The product chose that a run of 0 turns the sweep off: every cycle
        // end then applies the period itself, as "s0/1" does.
        if (r != 0) {
            const frames rem = s % r;
            if (n.cycle < rem) return;
            t = scaled(s, r, d);
        }
        n.cycle = exchanged ? zerorule(p, t) : floorrule(p, t);
    } else {
        const std::int32_t t = triangle(s, r, d);
        n.cycle = exchanged ? floorrule(p, t) : zerorule(p, t);
    }
}

std::int32_t triangle(frames s, frames width, std::int32_t depth) {
    // The product chose that a width of 0 turns the modulation off.
    if (width == 0) return 0;
    const frames window = width * 2u;  // modulo 2^32
    const frames a = s % width;
    // A remainder by 0 (a width of 2^31) leaves the dividend.
    const frames b = window == 0 ? s : s % window;
    if (a == b) return scaled(a, width, depth);
    return scaled(window - b, width, depth);
}

std::uint8_t levelstep(const notestate& n) {
    const frames s = n.sample;
    std::int32_t m = 0;
    if (!n.tremolo) {
        // The product chose that a run of 0 turns the envelope off.
        if (n.envrun != 0) {
            const std::uint32_t steps = s / n.envrun;
            const auto rise = static_cast<std::uint32_t>(static_cast<std::int32_t>(n.envrise));
            m = static_cast<std::int32_t>(steps * rise);  // 32-bit, wrapping
        }
    } else {
        m = triangle(s, n.envrun, n.envrise);
    }
    return tobyte(wrapadd(n.volume, m));
}

float phasefraction(frames phase, frames entrycycle) {
    return static_cast<float>(phase) / static_cast<float>(entrycycle);
}

}  // namespace reference
