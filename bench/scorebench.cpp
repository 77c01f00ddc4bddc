// Scores: how long compiling takes, and how memory grows with expansion.
//
//   wavelark_scorebench write FILE          writes the benchmark score: ten
//                                           minutes, four parts, nested repeats
//   wavelark_scorebench open FILE [runs]    median processor time of opening the
//                                           score (reading excluded: compiling and
//                                           readying the tune), default 51 runs
//   wavelark_scorebench memory N            opens a score that expands one note
//                                           N times and prints the compiled size
//                                           and the peak memory of the process
//
// bench/scorebench.sh runs all three; bench/compare.sh runs that.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libwavelark.h"

namespace {

// 120 beats a minute in 4/4: ten minutes are 300 bars. Each part plays its
// phrases through repeats three levels deep; the tune sixteenths fall on
// fractions of a frame (5512.5 frames each).
constexpr const char* benchscore = R"(; the score benchmark: ten minutes, four parts, nested repeats
#title Ten minutes
#tempo 120
#meter 4/4

#phrase bassbar
o2 c2 c1 e2 e1 g2 g1 e2 e1 |
#phrase bassturn
o2 f2 f1 a2 a1 > c2 c1 < a2 a1 |
#phrase tune
l/16 o4 c2 d2 e2 f2 g4 e4 | d2 e2 f2 g2 a4 f4 |
[> c1 < b1 a1 g1 f1 e1 d1 c1 ]2 | e4 ^4 d4 r4 |
#phrase chords
l/8 [e2 g2 > c2 < g2 |]3 f2 a2 > c2 < a2 |
#phrase drumbar
[v70n-3/100o1c2 v26n-1/50o6c1 v56n-1/120o4c2 v26n-1/50o6c1 ]2 |

#channel 0 tri
l/12 v140 n-1/300 [[[$bassbar]3 $bassturn]5]15
#channel 1 square
i.25 v90 n-1/900 p.35 [[$tune]5]15
#channel 2 ptri
v80 n-1/600 p.65 [[$chords]5]15
#channel 3 noise
l/12 p.5 [[[$drumbar]4]5]15
)";

// Processor time of this process, in milliseconds: a busy machine does not
// move it as it moves the clock.
double cpums() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long peakkib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string readall(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc > 2) {
        std::ofstream(argv[2], std::ios::binary) << benchscore;
        return 0;
    }
    if (mode == "open" && argc > 2) {
        const std::string text = readall(argv[2]);
        const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 51;
        std::vector<double> ms;
        std::size_t compiled = 0;
        for (int i = 0; i < runs; ++i) {
            wavelark_error error{};
            const double start = cpums();
            wavelark_tune* tune = wavelark_open_score_memory(text.data(), text.size(), 0, &error);
            const double end = cpums();
            if (tune == nullptr) {
                std::fprintf(stderr, "%s\n", error.message);
                return 1;
            }
            compiled = 0;
            for (int c = 0; c < wavelark_channels(tune); ++c) {
                std::size_t length = 0;
                wavelark_text(tune, c, &length);
                compiled += length;
            }
            wavelark_close(tune);
            ms.push_back(end - start);
        }
        // The same tune opened from its compiled texts: what opening costs
        // without compiling.
        wavelark_error error{};
        wavelark_tune* score = wavelark_open_score_memory(text.data(), text.size(), 0, &error);
        std::vector<const char*> texts;
        std::vector<std::size_t> lengths;
        for (int c = 0; c < wavelark_channels(score); ++c) {
            std::size_t length = 0;
            texts.push_back(wavelark_text(score, c, &length));
            lengths.push_back(length);
        }
        std::vector<double> plain;
        for (int i = 0; i < runs; ++i) {
            const double start = cpums();
            wavelark_tune* tune = wavelark_open_memory(
                wavelark_text(score, WAVELARK_INDEX_TEXT, nullptr), texts.data(), lengths.data(),
                static_cast<int>(texts.size()), 0, &error);
            const double end = cpums();
            wavelark_close(tune);
            plain.push_back(end - start);
        }
        wavelark_close(score);
        std::sort(ms.begin(), ms.end());
        std::sort(plain.begin(), plain.end());
        const double opened = ms[ms.size() / 2];
        const double folder = plain[plain.size() / 2];
        std::printf(
            "%zu bytes of score, %zu bytes compiled: opened in %.2f ms, its compiled texts "
            "in %.2f ms: compiling takes %.2f ms (processor time, medians of %d)\n",
            text.size(), compiled, opened, folder, opened - folder, runs);
        return 0;
    }
    if (mode == "memory" && argc > 2) {
        const long before = peakkib();
        const std::string text = std::string("#channel 0 square\nl/16 [c1]") + argv[2] + "\n";
        wavelark_error error{};
        wavelark_tune* tune = wavelark_open_score_memory(text.data(), text.size(), 0, &error);
        if (tune == nullptr) {
            std::printf("%s notes: refused: %s (peak %ld KiB)\n", argv[2], error.message,
                        peakkib());
            return 0;
        }
        std::size_t length = 0;
        wavelark_text(tune, 0, &length);
        std::printf("%s notes: %zu bytes compiled, peak %ld KiB (%ld KiB before opening)\n",
                    argv[2], length, peakkib(), before);
        wavelark_close(tune);
        return 0;
    }
    std::fprintf(stderr, "usage: wavelark_scorebench write FILE | open FILE [runs] | memory N\n");
    return 2;
}
