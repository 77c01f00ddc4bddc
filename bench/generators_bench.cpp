// Frames per second of each generator alone, plain and with each modulation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

#include "generators/phasecache.h"
#include "generators/randombits.h"
#include "renderer/wavelark.h"

namespace {

using notespec = wavelark::notespec;
// Frames handed to a generator per call; a second is rendered in blocks of this size, with the
// last block shorter.
constexpr frames span = 8192;

// The enumerators double as the benchmark argument, so modulations registers them from plain to
// vibrato in this order.
enum modulation { plain, envelope, tremolo, sweep, vibrato };

notespec note(modulation m) {
    // Each case changes only the fields of its own modulation and leaves the rest as freshnote has
    // them.
    notespec n = wavelark::freshnote;
    switch (m) {
    case plain: break;
    case envelope: n.envrise = -1, n.envrun = 2000; break;
    case tremolo: n.envrise = 40, n.envrun = 3000, n.tremolo = true; break;
    case sweep: n.sweeprise = 5, n.sweeprun = 441; break;
    case vibrato: n.sweeprise = 3, n.sweeprun = 2000, n.vibrato = true; break;
    }
    return n;
}

// Renders a second of one note in spans, as the mixer does.
template <class generate>
void run(benchmark::State& state, generate g) {
    constexpr frames second = samplerate;
    // The argument comes back as the modulation that modulations registered.
    notespec n = note(static_cast<modulation>(state.range(0)));
    steps::phasecache cache;
    std::array<std::uint8_t, span> samples{};
    std::array<std::uint8_t, span> levels{};
    for (auto _ : state) {
        // The note is passed by reference, so a generator may change it; putting sample back to 0
        // makes every iteration render the same second from its start.
        n.sample = 0;
        for (frames done = 0; done < second; done += span) {
            // Example: if second were 20000, the blocks would be 8192, 8192 and 3616 frames.
            const frames count = std::min<frames>(span, second - done);
            g(n, cache, samples.data(), levels.data(), count);
        }
        // Keeps the rendered samples in use so the generator calls are not optimised away.
        benchmark::DoNotOptimize(samples);
    }
    // Counting frames as items makes the reported rate frames per second.
    state.SetItemsProcessed(state.iterations() * second);
}

void modulations(benchmark::internal::Benchmark* b) {
    b->ArgName("modulation");
    // Registers one run per modulation; a modulation added after vibrato needs this bound moved.
    for (int m = plain; m <= vibrato; ++m) b->Arg(m);
}

void square(benchmark::State& s) {
    run(s, [](notespec& n, steps::phasecache& cache, std::uint8_t* out, std::uint8_t* lv,
              frames c) { wavelark::square(n, &cache, out, lv, c); });
}
void noise(benchmark::State& s) {
    // The random sequence is captured by reference and carries on across iterations; noise takes
    // no phase cache.
    steps::randomsequence randoms;
    run(s, [&](notespec& n, steps::phasecache&, std::uint8_t* out, std::uint8_t* lv, frames c) {
        wavelark::noise(n, randoms, out, lv, c);
    });
}
void tri(benchmark::State& s) {
    run(s, [](notespec& n, steps::phasecache& cache, std::uint8_t* out, std::uint8_t* lv,
              frames c) { wavelark::tri(n, &cache, out, lv, c); });
}
void sine(benchmark::State& s) {
    run(s, [](notespec& n, steps::phasecache& cache, std::uint8_t* out, std::uint8_t* lv,
              frames c) { wavelark::sine(n, &cache, out, lv, c); });
}
void ptri(benchmark::State& s) {
    run(s, [](notespec& n, steps::phasecache& cache, std::uint8_t* out, std::uint8_t* lv,
              frames c) { wavelark::ptri(n, &cache, out, lv, c); });
}

}  // namespace

// Argument: 0 plain, 1 envelope, 2 tremolo, 3 sweep, 4 vibrato.
BENCHMARK(square)->Apply(modulations);
BENCHMARK(tri)->Apply(modulations);
BENCHMARK(noise)->Apply(modulations);
BENCHMARK(sine)->Apply(modulations);
BENCHMARK(ptri)->Apply(modulations);
