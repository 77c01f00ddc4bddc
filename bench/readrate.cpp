// How fast the library reads notation: times wavelark_frames, which reads a
// tune's whole notation and counts its frames without rendering any, on a
// tune opened once (the files are read into memory when it is opened, so
// the file system is not timed), and prints the median and the rate in
// megabytes (10^6 bytes) of notation per second.
//
//   wavelark_readrate TUNEDIR [runs]      (default 15 runs)
//
// bench/compare.sh runs it on the generated long file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libwavelark.h"

namespace {

// Bytes of the tune's channel files.
std::uintmax_t notationbytes(const std::filesystem::path& dir, int channels) {
    std::uintmax_t bytes = 0;
    for (int c = 0; c < channels; ++c) {
        std::error_code ignored;
        const std::uintmax_t size =
            std::filesystem::file_size(dir / ("channel" + std::to_string(c) + ".wlk"), ignored);
        if (size != static_cast<std::uintmax_t>(-1)) bytes += size;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wavelark_readrate TUNEDIR [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    wavelark_error error{};
    wavelark_tune* tune = wavelark_open(argv[1], 0, &error);
    if (tune == nullptr) {
        std::fprintf(stderr, "%s\n", error.message);
        return 1;
    }
    const std::uintmax_t bytes = notationbytes(argv[1], wavelark_channels(tune));
    std::vector<double> seconds;
    std::int64_t length = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        length = wavelark_frames(tune, nullptr, &error);
        const auto end = std::chrono::steady_clock::now();
        if (length < 0) {
            std::fprintf(stderr, "%s\n", error.message);
            wavelark_close(tune);
            return 1;
        }
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    wavelark_close(tune);
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%ju bytes of notation, %lld frames: median of %d runs %.2f ms, %.1f MB/s\n", bytes,
                static_cast<long long>(length), runs, median * 1e3,
                static_cast<double>(bytes) / median / 1e6);
    return 0;
}
