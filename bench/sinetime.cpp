// Times double-precision sin on its own: reads the arguments that
// sinecalls.cpp recorded from a render and calls sin on each of them, in
// the same order, several times over, printing the count and the median
// time of one pass.
//
//   wavelark_sinetime ARGUMENTS [runs]      (default 11 runs)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wavelark_sinetime ARGUMENTS [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::vector<double> arguments;
    if (std::FILE* file = std::fopen(argv[1], "rb")) {
        double buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, sizeof(double), 4096, file)) > 0)
            arguments.insert(arguments.end(), buffer, buffer + got);
        std::fclose(file);
    } else {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<double> seconds;
    volatile double sink = 0.0;
    for (int r = 0; r < runs; ++r) {
        double sum = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (const double x : arguments) sum += std::sin(x);
        const auto end = std::chrono::steady_clock::now();
        sink = sum;
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    (void)sink;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%zu sin calls: median of %d runs %.2f ms, %.1f ns each\n", arguments.size(), runs,
                median * 1e3,
                arguments.empty() ? 0.0 : median * 1e9 / static_cast<double>(arguments.size()));
    return 0;
}
