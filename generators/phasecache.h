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
        // The tables, and one window of a longer cycle.
        singles = std::make_unique_for_overwrite<float[]>(std::size_t{slots + 1} * longest);
        values = std::make_unique_for_overwrite<double[]>(std::size_t{slots + 1} * longest);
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

    // Phases first .. first + count - 1 (count at most `longest`) of a cycle
    // longer than `longest`, prepared as a table would hold them, in a
    // table of their own whose phase 0 is `first`. Valid until the next
    // window.
    template <class shape>
    shapetable window(frames cycle, float inflection, frames first, frames count) {
        const auto f = std::bit_cast<std::uint32_t>(inflection);
        if (longcycle.cycle != cycle || longcycle.inflection != f || longcycle.shape != shape::id) {
            longcycle = key{cycle, f, shape::id, 0};
            longturn = firstphase(cycle, [inflection](float r) { return !(r < inflection); });
            longfall = firstphase(cycle, [inflection](float r) { return r > inflection; });
        }
        reserve();
        float* single = &singles[std::size_t{slots} * longest];
        double* value = &values[std::size_t{slots} * longest];
        const frames end = first + count;
        const frames turn = std::clamp(longturn, first, end);
        auto fill = [&](frames from, frames to, bool rising) {
            float* s = single + (from - first);
            double* v = value + (from - first);
            if constexpr (requires { shape::stepwise; })
                preparesteps<shape>(s, v, cycle, inflection, from, to, rising);
            else
                prepare<shape>(s, v, cycle, inflection, from, to, rising);
        };
        fill(first, turn, true);
        fill(turn, end, false);
        return shapetable{turn - first, std::clamp(longfall, turn, end) - first, single, value};
    }

    // The same for a shape that declares `stepwise`: what it computes of a
    // phase never falls as the phase grows within a stretch, and moves in
    // steps, so it holds from one phase to another only if it holds between
    // them. Each step's end is found by halving and the step filled at once.
    template <class shape>
    static void preparesteps(float* single, double* value, frames cycle, float f, frames from,
                             frames to, bool rising) {
        struct prepared {
            float single;
            double value;
            bool operator==(const prepared& o) const {
                return std::bit_cast<std::uint32_t>(single) ==
                           std::bit_cast<std::uint32_t>(o.single) &&
                       std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(o.value);
            }
        };
        auto at = [&](frames p) {
            prepared x{};
            prepare<shape>(&x.single, &x.value, cycle, f, p, p + 1, rising);
            return x;
        };
        for (frames p = from; p < to;) {
            const prepared now = at(p);
            frames low = p + 1;  // the first phase that may differ
            frames high = to;
            while (low < high) {
                const frames mid = low + (high - low) / 2;
                if (at(mid) == now)
                    low = mid + 1;
                else
                    high = mid;
            }
            std::fill(single + (p - from), single + (low - from), now.single);
            std::fill(value + (p - from), value + (low - from), now.value);
            p = low;
        }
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
        prepare<shape>(single, value, cycle, f, 0, turnstart, true);
        prepare<shape>(single + turnstart, value + turnstart, cycle, f, turnstart, cycle, false);
    }

    // What the shape computes of phases from .. to - 1 of a cycle, into
    // single[0 ..] and value[0 ..].
    template <class shape>
    static void prepare(float* single, double* value, frames cycle, float f, frames from, frames to,
                        bool rising) {
        for (frames p = from; p < to; ++p) {
            float& s = single[p - from];
            double& v = value[p - from];
            s = 0.0f;
            v = 0.0;
            shape::prepare(phasefraction(p, cycle), f, rising, s, v);
            // A value that is not a number yields the sample 0, as 0 does.
            if (v != v) v = 0.0;
        }
    }

    // Left as allocated: a table only reads the phases its build wrote, and
    // storage no cycle reaches is never touched.
    std::unique_ptr<float[]> singles;
    std::unique_ptr<double[]> values;
    std::array<shapetable, slots> tables{};
    std::array<key, slots> keys{};
    std::uint64_t clock = 0;
    int latest = 0;  // the slot last asked for
    // The cycle of the last window, and where its turn and fall start.
    key longcycle{};
    frames longturn = 0;
    frames longfall = 0;
};

}  // namespace steps
