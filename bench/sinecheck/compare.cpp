// compare NATIVE WASM KIND CHUNK: the values of one chunk that differ
// between the two builds of sinecheck, the largest difference in units in
// the last place, and every level 1 to 255 at which the sine generator's
// sample (level * value / 2, truncated toward zero) would differ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    FILE* a = std::fopen(argv[1], "rb");
    FILE* b = std::fopen(argv[2], "rb");
    if (a == nullptr || b == nullptr) return 2;
    std::uint64_t i = std::strtoull(argv[4], nullptr, 10) << 22;
    std::uint64_t differ = 0, maxulp = 0, samples = 0;
    double x, y;
    while (std::fread(&x, 8, 1, a) == 1 && std::fread(&y, 8, 1, b) == 1) {
        if (std::memcmp(&x, &y, 8) != 0) {
            if (++differ <= 2)
                std::printf("case %s %llu: %a and %a\n", argv[3],
                            static_cast<unsigned long long>(i), x, y);
            std::int64_t bx, by;
            std::memcpy(&bx, &x, 8);
            std::memcpy(&by, &y, 8);
            const auto ulps = static_cast<std::uint64_t>(bx > by ? bx - by : by - bx);
            if (ulps > maxulp) maxulp = ulps;
            for (int level = 1; level < 256; ++level) {
                const auto sx = static_cast<std::int32_t>(static_cast<double>(level) * x / 2.0);
                const auto sy = static_cast<std::int32_t>(static_cast<double>(level) * y / 2.0);
                if (sx != sy && ++samples <= 5)
                    std::printf("sample %s %llu level %d: %d and %d\n", argv[3],
                                static_cast<unsigned long long>(i), level, sx, sy);
            }
        }
        ++i;
    }
    std::printf("%s %s differ %llu maxulp %llu samples %llu\n", argv[3], argv[4],
                static_cast<unsigned long long>(differ), static_cast<unsigned long long>(maxulp),
                static_cast<unsigned long long>(samples));
    return samples == 0 ? 0 : 1;
}
