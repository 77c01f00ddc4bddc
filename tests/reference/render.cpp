// The program's run on one tune: load it, render blocks of `blockframes`
// frames until the tune has ended (the last block padded with zeros), and
// write the 44-byte header followed by the data.
#include <cstdint>
#include <vector>

#include "reference/reference.h"
#include "reference/state.h"

namespace reference {

namespace {

// Copies exactly four characters of the id, so the literal's terminating zero is never written.
void put(std::vector<std::uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// Little-endian, one byte at a time.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The RIFF size field is databytes + 36, the 44-byte header less the 8 bytes of "RIFF" and that
// field itself; at 16 bits the byte rate is 2 * 44100 * 16 / 8 = 176400 and each frame takes 4
// bytes.
std::vector<std::uint8_t> header(std::uint32_t databytes, bool sixteen) {
    const std::uint32_t channels = 2;
    const std::uint32_t rate = samplerate;
    const std::uint32_t bits = sixteen ? 16 : 8;
    std::vector<std::uint8_t> out;
    put(out, "RIFF");
    put32(out, databytes + 36);
    put(out, "WAVE");
    put(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // integer PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, channels * rate * bits / 8);
    put16(out, channels * bits / 8);
    put16(out, bits);
    put(out, "data");
    put32(out, databytes);
    return out;
}

}  // namespace

result render(const std::filesystem::path& tunedir, bool sixteen, float gain, int blockframes,
              int loopblocks, int maxblocks) {
    // The state sits outside the try so that messages and the wrap count recorded before a stoprun
    // still reach the result; after an error wav stays empty and status takes the thrown value.
    tune t;
    result r;
    try {
        loadtune(t, tunedir.string());
        t.loop = loopblocks > 0;
        const int blocklen = 2 * blockframes;
        std::vector<std::uint8_t> block8(blocklen);
        std::vector<std::int16_t> block16(blocklen);
        std::vector<std::uint8_t> data;
        // A bound of 0 means none, so without a loop count or cap the loop ends only when the tune
        // is no longer active.
        for (int blocks = 0; t.active && (loopblocks == 0 || blocks < loopblocks) &&
                             (maxblocks == 0 || blocks < maxblocks);
             ++blocks) {
            if (sixteen) {
                parse16(t, block16.data(), blocklen, gain);
                // Each signed value goes out as its two's complement bits, low byte first: -1
                // becomes FF FF.
                for (const std::int16_t value : block16)
                    put16(data, static_cast<std::uint16_t>(value));
            } else {
                parse8(t, block8.data(), blocklen, gain);
                data.insert(data.end(), block8.begin(), block8.end());
            }
        }
        // The header is built last because its size fields need the final byte count.
        r.wav = header(static_cast<std::uint32_t>(data.size()), sixteen);
        r.wav.insert(r.wav.end(), data.begin(), data.end());
    } catch (const stoprun& stop) {
        r.status = stop.status;
    }
    r.out = t.out;
    r.err = t.err;
    r.wrapped = t.wrapped;
    return r;
}

std::vector<float> renderfloat(const std::filesystem::path& tunedir, float gain, int blockframes) {
    tune t;
    std::vector<float> values;
    try {
        loadtune(t, tunedir.string());
        std::vector<float> block(2 * static_cast<std::size_t>(blockframes));
        // No block count bounds this loop; it ends only when the tune goes inactive or an error
        // clears what was gathered.
        while (t.active) {
            parsef(t, block.data(), static_cast<int>(block.size()), gain);
            values.insert(values.end(), block.begin(), block.end());
        }
    } catch (const stoprun&) {
        values.clear();
    }
    return values;
}

}  // namespace reference
