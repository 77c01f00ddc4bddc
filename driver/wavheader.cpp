/*
 * Builds the fixed 44-byte RIFF/WAVE header for stereo integer PCM at the library's sample rate,
 * and sizes the sample data a tune needs. wavdatabytes rounds the frame count up to whole blocks
 * and refuses anything past maxdatabytes. Its result can then be passed to write_header, which
 * emits every field a byte at a time.
 */
#include "driver/wavheader.h"

#include "libwavelark.h"

namespace {

constexpr std::uint32_t formatchunksize = 16;
constexpr std::uint16_t integerpcm = 1;
constexpr std::uint32_t channelcount = 2;
constexpr std::uint32_t rate = WAVELARK_SAMPLE_RATE;
// Form type (4), format chunk (8 + 16) and data chunk header (8).
constexpr std::uint32_t headeroverhead = 36;

void put(std::ostream& out, const char (&id)[5]) { out.write(id, 4); }

void put(std::ostream& out, std::uint32_t value, int bytes) {
    // Little-endian whatever the host is: byte i holds bits 8i to 8i+7, so 0x2C with bytes 4 gives
    // 2C 00 00 00.
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

std::optional<std::uint64_t> wavdatabytes(std::uint64_t frames, std::uint64_t blockframes,
                                          std::uint64_t framebytes) {
    // Checked before the rounding up, which could itself wrap.
    if (frames > maxdatabytes / framebytes) return std::nullopt;
    // Rounds up to whole blocks. For example, frames 10, blockframes 4 and framebytes 4 give 3
    // blocks, which is 12 frames or 48 bytes.
    const std::uint64_t bytes = (frames + blockframes - 1) / blockframes * blockframes * framebytes;
    if (!wavcanhold(bytes)) return std::nullopt;
    return bytes;
}

std::string toolongforwav() {
    return "the tune is longer than a WAV file can hold (" + std::to_string(maxdatabytes) +
           " bytes of sample data)";
}

void write_header(std::ostream& out, std::uint32_t databytes, bool sixteen) {
    // 8 without sixteen and 16 with it. At the documented 44100 Hz, 16-bit gives a byte rate of
    // 2*44100*2 = 176400 and a block align of 4.
    const std::uint32_t bits = 8 + 8 * static_cast<std::uint32_t>(sixteen);
    const std::uint32_t byterate = channelcount * rate * bits / 8;
    const std::uint32_t blockalign = channelcount * bits / 8;

    put(out, "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 44 header bytes minus 8, which is 36,
    // plus the data.
    put(out, databytes + headeroverhead, 4);
    put(out, "WAVE");
    put(out, "fmt ");
    put(out, formatchunksize, 4);
    put(out, integerpcm, 2);
    put(out, channelcount, 2);
    put(out, rate, 4);
    put(out, byterate, 4);
    put(out, blockalign, 2);
    put(out, bits, 2);
    put(out, "data");
    put(out, databytes, 4);
}
