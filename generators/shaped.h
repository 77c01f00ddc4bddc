// The frame loop shared by the generators whose sample follows a shape over
// the cycle (tri, sine, ptri): cycle step, level step, then the shape at the
// phase fraction, scaled to the level.
//
// Between the end of one cycle and the next the frames differ only in their
// phase and level, so such a run is rendered from the cycle's shape table
// and the frames' levels in one tight loop per stretch of the shape.
#pragma once

#include <algorithm>

#include "generators/levelsteps.h"
#include "generators/phasecache.h"

namespace steps {

// `shape` provides, besides what phasecache::table needs:
//   static constexpr bool exchanged;  swaps the sweep and vibrato guards
//   template <class convert> static std::uint8_t rising(level, float single, double value);
//   template <class convert> static std::uint8_t turn(level, float single, double value);
//   template <class convert> static std::uint8_t falling(level, float single, double value);
// each the sample of one stretch of the cycle, from the phase's prepared
// values, converting with `saturating` or `withinrange`. The values of a
// table keep every scaled value within 0..255 (a phase whose value is not a
// number is stored as 0, which gives the same sample), so runs from a table
// convert `withinrange`; a lone phase converts `saturating`.

// Samples of phases first .. first + count - 1 of a table's cycle, at one
// level throughout (`level`) or at each frame's own (`levels`, if not null).
template <class shape, bool perframe>
void shaperun(const shapetable& t, frames first, frames count, std::uint8_t level,
              const std::uint8_t* levels, std::uint8_t* out) {
    // Local copies: the byte stores could otherwise alias the table.
    const float* single = t.single;
    const double* value = t.value;
    const frames end = first + count;
    const frames turn = std::clamp(t.turnstart, first, end);
    const frames fall = std::clamp(t.fallstart, turn, end);
    // Each stretch as a loop over plain offsets, which vectorises.
    auto stretch = [&](frames from, frames to, auto sample) {
        const float* s = single + from;
        const double* v = value + from;
        std::uint8_t* o = out + (from - first);
        if constexpr (perframe) {
            const std::uint8_t* l = levels + (from - first);
            for (frames j = 0; j < to - from; ++j) o[j] = sample(l[j], s[j], v[j]);
        } else {
            for (frames j = 0; j < to - from; ++j) o[j] = sample(level, s[j], v[j]);
        }
    };
    using convert = withinrange;
    stretch(first, turn, shape::template rising<convert>);
    stretch(turn, fall, shape::template turn<convert>);
    stretch(fall, end, shape::template falling<convert>);
}

// One phase without a table; a cycle of 0 has no shape to follow and is
// silent until the next note.
template <class shape>
std::uint8_t shapeat(frames phase, frames entrycycle, float f, std::uint8_t level) {
    if (entrycycle == 0) return 0;
    const float r = phasefraction(phase, entrycycle);
    float single = 0.0f;
    double value = 0.0;
    shape::prepare(r, f, r < f, single, value);
    if (r < f) return shape::template rising<saturating>(level, single, value);
    if (r > f) return shape::template falling<saturating>(level, single, value);
    return shape::template turn<saturating>(level, single, value);
}

// With a cache, each cycle length's table is computed once and runs of
// frames are rendered from it; without one, every frame is shaped on its
// own. Both give the same samples. The sample and level buffers never
// overlap the note state or each other (restrict), so the compiler need
// not reload the note's fields after every byte it stores.
template <class shape>
void runshape(wavelark::notespec& n, phasecache* cache, std::uint8_t* __restrict samples,
              std::uint8_t* __restrict levels, frames count) {
    if (count == 0) return;
    levelsteps level(n);
    const shapetable* table = nullptr;
    frames tablecycle = 0;
    auto tablefor = [&](frames cycle) {
        if (cache != nullptr && cycle != tablecycle) {
            table = cache->table<shape>(cycle, n.inflection);
            tablecycle = cycle;
        }
        return cache != nullptr ? table : nullptr;
    };
    frames i = 0;
    while (true) {
        // A frame that may end a cycle, one at a time; a frame within a
        // cycle starts the run below at once.
        if (cache == nullptr || n.phase + 1 >= n.cycle) {
            const frames entry = cyclestep<shape::exchanged>(n);
            n.level = level.current();
            levels[i] = n.level;
            if (const shapetable* t = tablefor(entry))
                shaperun<shape, false>(*t, n.phase, 1, n.level, nullptr, &samples[i]);
            else
                samples[i] = shapeat<shape>(n.phase, entry, n.inflection, n.level);
            ++n.sample;
            if (++i == count) break;
            level.next();

            // A cycle held at 1 frame: every frame ends a cycle and starts the
            // same one, at phase 0, so the sample follows the level alone.
            if (n.cycle == 1 && n.phase == 0) {
                const frames held = heldatone<shape::exchanged>(n, count - i);
                if (held == 0) continue;
                const shapetable* one = tablefor(1);
                for (frames filled = 0; filled < held;) {
                    const frames part = std::min(held - filled, level.remaining());
                    n.level = level.current();
                    std::uint8_t sample = 0;
                    if (one != nullptr)
                        shaperun<shape, false>(*one, 0, 1, n.level, nullptr, &sample);
                    else
                        sample = shapeat<shape>(0, 1, n.inflection, n.level);
                    std::fill_n(&levels[i + filled], part, n.level);
                    std::fill_n(&samples[i + filled], part, sample);
                    filled += part;
                    level.skip(part);
                }
                n.sample += held;
                i += held;
                if (i == count) break;
                continue;
            }
        }

        // The frames up to the cycle's last phase: their levels, in runs
        // that hold, then their shape in one pass, from the cycle's table or,
        // for a cycle too long for one, from its phases prepared a window at
        // a time.
        if (cache == nullptr || n.phase >= n.cycle) continue;
        const bool windowed = n.cycle > phasecache::longest;
        const shapetable* t = windowed ? nullptr : tablefor(n.cycle);
        if (!windowed && t == nullptr) continue;
        const frames run = std::min({count - i, n.cycle - 1 - n.phase, phasecache::longest});
        if (run == 0) continue;
        frames filled = 0;
        frames held = 0;
        while (true) {
            held = std::min(run - filled, level.remaining());
            n.level = level.current();
            std::fill_n(&levels[i + filled], held, n.level);
            filled += held;
            if (filled == run) break;
            level.skip(held);
        }
        const shapetable window =
            windowed ? cache->window<shape>(n.cycle, n.inflection, n.phase + 1, run) : *t;
        const frames first = windowed ? 0 : n.phase + 1;
        // A level that holds throughout is applied as a constant.
        if (held == run)
            shaperun<shape, false>(window, first, run, n.level, nullptr, &samples[i]);
        else
            shaperun<shape, true>(window, first, run, 0, &levels[i], &samples[i]);
        n.phase += run;
        n.sample += run;
        i += run;
        if (i == count) break;
        level.skip(held);
    }
}

}  // namespace steps
