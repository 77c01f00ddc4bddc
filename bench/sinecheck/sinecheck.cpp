// The sine channel's lifted sine, sin(angle) + 1, over its phases, built
// natively and with emscripten to compare the two C libraries' sin:
//
//   sinecheck digest             one hash per chunk of 2^22 values, for
//                                every float phase x in [0, 1) of the upper
//                                half (angle x * pi) and 2^28 pseudo-random
//                                double phases of the lower half
//                                (angle x * pi + pi)
//   sinecheck values KIND CHUNK FILE   the chunk's values (KIND U or L),
//                                raw, into FILE
//
// run.sh builds both, finds the chunks whose hashes differ and compares
// their values with compare.cpp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The sine generator's constant: slightly off pi.
constexpr double pi = 3.14159265354979;
constexpr std::uint32_t upperend = 0x3f800000u;  // the bits of 1.0f
constexpr std::uint64_t lowercount = std::uint64_t{1} << 28;
constexpr std::uint64_t chunk = std::uint64_t{1} << 22;

double upper(std::uint64_t bits) {
    float x;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&x, &b, 4);
    return std::sin(static_cast<double>(x) * pi) + 1.0;
}

double lower(std::uint64_t i) {
    std::uint64_t s = i * 6364136223846793005ull + 1442695040888963407ull;
    s ^= s >> 29;
    s *= 0xbf58476d1ce4e5b9ull;
    s ^= s >> 32;
    const double x = static_cast<double>(s >> 11) * 0x1p-53;
    return std::sin(x * pi + pi) + 1.0;
}

double value(char kind, std::uint64_t i) { return kind == 'U' ? upper(i) : lower(i); }

std::uint64_t end(char kind) { return kind == 'U' ? upperend : lowercount; }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "digest") == 0) {
        for (const char kind : {'U', 'L'}) {
            for (std::uint64_t c = 0; c * chunk < end(kind); ++c) {
                std::uint64_t hash = 1469598103934665603ull;
                for (std::uint64_t i = c * chunk; i < end(kind) && i < (c + 1) * chunk; ++i) {
                    const double v = value(kind, i);
                    std::uint64_t bits;
                    std::memcpy(&bits, &v, 8);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
                std::printf("%c %llu %016llx\n", kind, static_cast<unsigned long long>(c),
                            static_cast<unsigned long long>(hash));
            }
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "values") == 0) {
        const char kind = argv[2][0];
        const std::uint64_t c = std::strtoull(argv[3], nullptr, 10);
        std::vector<double> values;
        for (std::uint64_t i = c * chunk; i < end(kind) && i < (c + 1) * chunk; ++i)
            values.push_back(value(kind, i));
        FILE* out = std::fopen(argv[4], "wb");
        if (out == nullptr) return 1;
        std::fwrite(values.data(), 8, values.size(), out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: sinecheck digest | values U|L CHUNK FILE\n");
    return 2;
}
