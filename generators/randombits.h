// The noise generator's random numbers: the sequence that the GNU C
// library's rand() gives a program that never seeds it. Each tune draws from
// its own copy, so a tune sounds the same on every run, on every platform,
// and whatever else the process renders meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace steps {

// An additive feedback generator of 31 words (each new word the sum of the
// words 31 and 3 back, the result that sum shifted right by one), seeded
// with 1 and run 310 times before its first result. A test holds it to the C
// library's rand() over a million values where that library is the GNU one.
class randomsequence {
public:
    randomsequence() { restart(); }

    // Back to the first number, as srand(1) does.
    void restart();

    // The next number, 0 to 2^31 - 1. Numbers are made a batch at a time,
    // in a loop that keeps the generator's state in registers.
    int next() {
        if (unread == batch) refill();
        return numbers[unread++];
    }

    // The numbers next() would hand out next, at least one of them, for a
    // caller that uses many at once; take(n) then hands out the first n.
    std::span<const int> ahead() {
        if (unread == batch) refill();
        return {numbers.data() + unread, static_cast<std::size_t>(batch - unread)};
    }
    void take(int n) { unread += n; }

private:
    static constexpr int degree = 31;
    static constexpr int separation = 3;
    static constexpr int batch = 256;

    void refill();
    void run(int count, int* out);

    std::array<std::uint32_t, degree> words{};
    int front = separation;
    int rear = 0;
    std::array<int, batch> numbers{};
    int unread = batch;
};

}  // namespace steps
