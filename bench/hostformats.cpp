// What a host's render formats cost, side by side in one run: a whole tune
// rendered through wavelark_render16 and through wavelark_renderf, in
// blocks of 1024 frames as an audio callback asks for them, the two taking
// turns run by run so that both see the same machine. Prints each median in
// milliseconds and the float render's time over the 16-bit one's. Then the
// same tune looping: a seek to minute 10 against rendering those 10
// minutes.
//
//   wavelark_hostformats TUNEDIR [runs]      (default 15 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libwavelark.h"

namespace {

constexpr std::size_t blockframes = 1024;

template <class value, class renderer>
double timedrender(wavelark_tune* tune, renderer render) {
    std::vector<value> block(2 * blockframes);
    wavelark_rewind(tune);
    const auto start = std::chrono::steady_clock::now();
    while (render(tune, block.data(), blockframes, 1.0f, nullptr) > 0) {
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wavelark_hostformats TUNEDIR [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    wavelark_error error{};
    wavelark_tune* tune = wavelark_open(argv[1], 0, &error);
    if (tune == nullptr) {
        std::fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    std::vector<double> sixteen;
    std::vector<double> floats;
    for (int run = 0; run < runs; ++run) {
        sixteen.push_back(timedrender<std::int16_t>(tune, wavelark_render16));
        floats.push_back(timedrender<float>(tune, wavelark_renderf));
    }
    const double s = median(sixteen);
    const double f = median(floats);
    std::printf("render16 %.2f ms, renderf %.2f ms, renderf / render16 %.3f\n", s, f, f / s);
    wavelark_close(tune);

    wavelark_tune* looping = wavelark_open(argv[1], WAVELARK_LOOP, &error);
    if (looping == nullptr) return 1;
    constexpr std::int64_t tenminutes = std::int64_t{10} * 60 * WAVELARK_SAMPLE_RATE;
    std::vector<double> rendered;
    std::vector<double> sought;
    std::vector<std::int16_t> block(2 * blockframes);
    const int longruns = std::max(1, runs / 5);
    for (int run = 0; run < longruns; ++run) {
        wavelark_rewind(looping);
        auto start = std::chrono::steady_clock::now();
        for (std::int64_t at = 0; at < tenminutes; at += blockframes)
            wavelark_render16(looping, block.data(), blockframes, 1.0f, nullptr);
        rendered.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        wavelark_rewind(looping);
        start = std::chrono::steady_clock::now();
        wavelark_seek(looping, tenminutes);
        sought.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    const double r = median(rendered);
    const double k = median(sought);
    std::printf("looping: render 10 min %.1f ms, seek to 10 min %.1f ms, seek / render %.3f\n", r,
                k, k / r);
    wavelark_close(looping);
    return 0;
}
