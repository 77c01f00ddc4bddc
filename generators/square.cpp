// A pulse wave: high at the level for the inflection fraction of each cycle,
// 0 for the rest (low where the phase fraction is above the inflection, so
// that an inflection that is not a number is high throughout). The level is only recomputed in high
// frames. Phase fractions only grow with the phase, so the high phases are the first ones of each
// cycle, those up to the first fraction above the inflection.
#include <algorithm>
#include <bit>

#include "generators/levelsteps.h"
#include "generators/phasecache.h"

void wavelark::square(notespec& n, steps::phasecache* cache, std::uint8_t* __restrict samples,
                      std::uint8_t* __restrict levels, frames count,
                      std::uint8_t* __restrict high) {
    if (count == 0) return;
    // The buffers never overlap the note state or each other (restrict), so
    // the note's fields need not be reloaded after every byte stored.
    // Whether each frame stored its level, for those who ask.
    auto mark = [&](frames from, frames run, bool stored) {
        if (high != nullptr) std::fill_n(&high[from], run, static_cast<std::uint8_t>(stored));
    };
    steps::levelsteps level(n);
    steps::phasecache::pulsecount counted;
    steps::phasecache::pulsecount& memo = cache != nullptr ? cache->pulse : counted;
    // Over a span the high phases are counted once per cycle length and
    // inflection, and remembered in the cache from span to span; a single
    // frame just compares its own phase fraction.
    auto highphasesof = [&](frames cycle) {
        const auto f = std::bit_cast<std::uint32_t>(n.inflection);
        if (cycle != memo.cycle || f != memo.inflection)
            memo = {cycle, f, steps::firstphase(cycle, [&](float r) { return r > n.inflection; })};
        return memo.high;
    };
    frames i = 0;
    while (true) {
        // A frame that may end a cycle, one at a time; a frame within a
        // cycle of a span starts the runs below at once.
        if (count == 1 || n.phase + 1 >= n.cycle) {
            const frames entry = steps::cyclestep(n);
            std::uint8_t out = 0;
            // A cycle of 0 never ends: the wave stays low.
            const bool ishigh =
                entry != 0 && (count == 1 ? !(steps::phasefraction(n.phase, entry) > n.inflection)
                                          : n.phase < highphasesof(entry));
            if (ishigh) {
                n.level = level.current();
                out = n.level;
            }
            samples[i] = out;
            levels[i] = n.level;
            mark(i, 1, ishigh);
            ++n.sample;
            if (++i == count) break;
            level.next();

            // A cycle held at 1 frame: every frame ends a cycle and starts the
            // same one, at phase 0, high throughout or low throughout.
            if (n.cycle == 1 && n.phase == 0) {
                const frames held = steps::heldatone<false>(n, count - i);
                if (held == 0) continue;
                const bool highheld = highphasesof(1) > 0;
                for (frames filled = 0; filled < held;) {
                    const frames part =
                        highheld ? std::min(held - filled, level.remaining()) : held - filled;
                    if (highheld) n.level = level.current();
                    std::fill_n(&samples[i + filled], part, highheld ? n.level : 0);
                    std::fill_n(&levels[i + filled], part, n.level);
                    mark(i + filled, part, highheld);
                    filled += part;
                    level.skip(part);
                }
                n.sample += held;
                i += held;
                if (i == count) break;
                continue;
            }
        }

        // Then the rest of the cycle, up to its last phase: high frames in
        // runs of one level, then the low frames, where the level rests.
        if (n.cycle == 0 || n.phase >= n.cycle) continue;
        const frames last = n.cycle - 1;
        // The last phase of this cycle still high, if there is one ahead.
        const frames highcycle = highphasesof(n.cycle);
        const frames highend = highcycle == 0 ? 0 : std::min(highcycle - 1, last);
        while (i < count && n.phase < highend) {
            const frames run = std::min({count - i, highend - n.phase, level.remaining()});
            n.level = level.current();
            std::fill_n(&samples[i], run, n.level);
            std::fill_n(&levels[i], run, n.level);
            mark(i, run, true);
            n.phase += run;
            n.sample += run;
            i += run;
            level.skip(run);
        }
        if (i < count && n.phase < last) {
            const frames run = std::min(count - i, last - n.phase);
            std::fill_n(&samples[i], run, 0);
            std::fill_n(&levels[i], run, n.level);
            mark(i, run, false);
            n.phase += run;
            n.sample += run;
            i += run;
            level.skip(run);
        }
        if (i == count) break;
    }
}
