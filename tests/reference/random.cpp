// The GNU C library's rand() as a program that never seeds it sees it: an
// additive feedback sequence r[i] = r[i-3] + r[i-31] (modulo 2^32) whose
// first 31 values come from the seed 1 by r[i] = 16807 * r[i-1] mod
// (2^31 - 1), with r[31..33] = r[0..2]. The first result is r[344], after
// 310 values that are made and dropped; each result is the value >> 1.
#include <cstdint>

#include "reference/state.h"

namespace reference {

namespace {
constexpr int lag = 31;
constexpr int shortlag = 3;
constexpr int dropped = 310;
}  // namespace

// words[i % 31] holds r[i] for the last 31 values of i.
randomsequence::randomsequence() {
    std::int64_t value = 1;
    words[0] = 1;
    for (int i = 1; i < lag; ++i) {
        value = 16807 * value % 2147483647;
        words[i] = static_cast<std::uint32_t>(value);
    }
    // r[31..33] repeat r[0..2], which already stand at words[0..2].
    newest = 34 % lag;
    for (int i = 0; i < dropped; ++i) next();
}

int randomsequence::next() {
    // r[i - 31] is the word about to be replaced; r[i - 3] is 3 places back.
    const std::uint32_t value = words[newest] + words[(newest + lag - shortlag) % lag];
    words[newest] = value;
    newest = (newest + 1) % lag;
    return static_cast<int>(value >> 1);
}

}  // namespace reference
