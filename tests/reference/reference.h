// A plain renderer for the tests: one frame at a time, every rule of the
// notation, the generators and the mixer written out once, step by step in
// its own precision, with no spans, tables or caches. The product's fast
// paths are checked against it byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace reference {

// What one run of the program on a tune would produce.
struct result {
    int status = 0;                 // exit status: 0, or 1 after an error
    std::string out;                // standard output
    std::string err;                // standard error
    std::vector<std::uint8_t> wav;  // the whole output file; empty when none is written
    std::uint64_t wrapped = 0;      // stored values that differ from a mix that never wraps
};

// Renders the tune directory `tunedir` as `wavelark -d tunedir [-16] -g gain
// -s blockframes` would: blocks of `blockframes` frames (at least 1), the last
// one padded with zeros, behind a 44-byte header. Each call starts from a
// fresh state, its random sequence included, so renders are independent.
// With `loopblocks` above 0 the tune loops, each channel starting its file
// again when it runs out, and rendering stops after that many blocks. With
// `maxblocks` above 0 rendering stops after that many blocks however the
// tune goes on (a bound for a differential fuzzer).
result render(const std::filesystem::path& tunedir, bool sixteen, float gain, int blockframes,
              int loopblocks = 0, int maxblocks = 0);

// The float values of the same render in blocks of `blockframes` frames
// (the last one padded with 0.0): each the 16-bit mix's sum in integers
// wide enough never to wrap, divided by 32768. Empty after an error.
std::vector<float> renderfloat(const std::filesystem::path& tunedir, float gain, int blockframes);

}  // namespace reference
