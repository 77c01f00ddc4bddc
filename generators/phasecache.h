// Tables of the shape of a waveform cycle, apart from the level. Within a
// note the cycle length and the inflection rarely change, so the phase
// fraction and what the shape makes of it repeat in every cycle; a table
// holds them for every phase of one cycle length, computed by the same steps
// as in any frame, so that runs of frames only apply the level. A pulse
// keeps only how many of its phases are high.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "generators/modulation.h"

namespace steps {

// The first phase of a cycle of `cycle` frames for which `past` holds of its
// phase fraction, `cycle` if none: phase fractions only grow with the phase,
// so once `past` holds it holds for every later phase, and halving finds it.
template <class test>
frames firstphase(frames cycle, test past) {
    frames low = 0;
    frames high = cycle;
    while (low < high) {
        const frames mid = low + (high - low) / 2;
        if (past(phasefraction(mid, cycle)))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// One cycle length at one inflection, for one shape. The phase fraction only
// grows with the phase, so the phases fall into three stretches: below the
// inflection (rising), at it (the turn), above it (falling). `single` and
// `value` hold what the shape computes of each phase before the level.
struct shapetable {
    frames turnstart = 0;  // the first phase whose fraction is not below the inflection
    frames fallstart = 0;  // the first phase whose fraction is above it (else the cycle)
    const float* single = nullptr;
    const double* value = nullptr;
};

class phasecache {
public:
    // Cycles longer than this are shaped frame by frame, without a table.
    static constexpr frames longest = 4096;
    static constexpr int slots = 16;

    phasecache() = default;
    // Takes the storage of the tables, if not yet taken; the first table
    // built takes it otherwise.
    void reserve() {
        if (singles) return;
        singles = std::make_unique_for_overwrite<float[]>(std::size_t{slots} * longest);
        values = std::make_unique_for_overwrite<double[]>(std::size_t{slots} * longest);
    }
    // The tables point into this cache's own storage: a copy would share it.
    // A move takes the storage along, so the pointers stay good.
    phasecache(const phasecache&) = delete;
    phasecache& operator=(const phasecache&) = delete;
    phasecache(phasecache&&) noexcept = default;
    phasecache& operator=(phasecache&&) noexcept = default;

    // The table for cycles of `cycle` frames at `inflection` of `shape`;
    // null for a cycle of 0 or one longer than `longest`. `shape` provides
    //   static constexpr int id;
    //   static void prepare(float r, float f, bool rising, float& single, double& value);
    template <class shape>
    const shapetable* table(frames cycle, float inflection) {
        if (cycle == 0 || cycle > longest) return nullptr;
        const auto f = std::bit_cast<std::uint32_t>(inflection);
        auto matches = [&](const key& slot) {
            return slot.cycle == cycle && slot.inflection == f && slot.shape == shape::id;
        };
        // Most often the table asked for last, as a note's spans go on.
        if (matches(keys[latest])) {
            keys[latest].lastuse = ++clock;
            return &tables[latest];
        }
        for (int k = 0; k < slots; ++k) {
            if (matches(keys[k])) {
                keys[k].lastuse = ++clock;
                latest = k;
                return &tables[k];
            }
        }
        int oldest = 0;
        for (int k = 1; k < slots; ++k)
            if (keys[k].lastuse < keys[oldest].lastuse) oldest = k;
        keys[oldest] = key{cycle, f, shape::id, ++clock};
        build<shape>(oldest, cycle, inflection);
        latest = oldest;
        return &tables[oldest];
    }

    // A pulse's count of high phases, for the cycle length and inflection
    // it was last counted for (square.cpp counts it).
    struct pulsecount {
        frames cycle = 0;  // 0: nothing counted yet
        std::uint32_t inflection = 0;
        frames high = 0;
    };
    pulsecount pulse;

private:
    struct key {
        frames cycle = 0;
        std::uint32_t inflection = 0;
        int shape = -1;
        std::uint64_t lastuse = 0;
    };

    template <class shape>
    void build(int k, frames cycle, float f) {
        reserve();
        float* single = &singles[static_cast<std::size_t>(k) * longest];
        double* value = &values[static_cast<std::size_t>(k) * longest];
        shapetable& t = tables[k];
        const frames turnstart = firstphase(cycle, [f](float r) { return !(r < f); });
        const frames fallstart = firstphase(cycle, [f](float r) { return r > f; });
        t = shapetable{turnstart, fallstart, single, value};
        // The rising phases, then the turn and the falling ones.
        auto prepare = [&](frames from, frames to, bool rising) {
            for (frames p = from; p < to; ++p) {
                single[p] = 0.0f;
                value[p] = 0.0;
                shape::prepare(phasefraction(p, cycle), f, rising, single[p], value[p]);
                // A value that is not a number yields the sample 0, as 0 does.
                if (value[p] != value[p]) value[p] = 0.0;
            }
        };
        prepare(0, turnstart, true);
        prepare(turnstart, cycle, false);
    }

    // Left as allocated: a table only reads the phases its build wrote, and
    // storage no cycle reaches is never touched.
    std::unique_ptr<float[]> singles;
    std::unique_ptr<double[]> values;
    std::array<shapetable, slots> tables{};
    std::array<key, slots> keys{};
    std::uint64_t clock = 0;
    int latest = 0;  // the slot last asked for
};

}  // namespace steps
