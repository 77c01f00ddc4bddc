#include "driver/render.h"

#include <bit>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/output.h"
#include "driver/wavheader.h"
#include "libwavelark.h"

namespace {

struct closetune {
    void operator()(wavelark_tune* tune) const { wavelark_close(tune); }
};
using tunehandle = std::unique_ptr<wavelark_tune, closetune>;

// The text of a notation file as it is now, for the character a message
// shows; nothing when it cannot be read.
std::optional<std::string> filetext(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Prints an error of the library where the program has always printed it,
// in the form the command line asks for.
void printerror(const wavelark_error& error, const settings& run) {
    std::ostream& stream = messagestream(error.stream, run);
    if (run.diagnostics == diagnosticformat::plain) {
        stream << error.message << std::endl;
        return;
    }
    std::optional<std::string> text;
    if (error.status == WAVELARK_ERROR_NOTATION)
        text = filetext(channelfile(run.tunedir, error.channel));
    stream << formatted(diagnosticof(error, run.tunedir, text ? &*text : nullptr), run.diagnostics)
           << std::endl;
}

// The loader's warnings, on standard error.
void printwarnings(const wavelark_error& error, const settings& run) {
    if (run.diagnostics == diagnosticformat::plain) {
        std::cerr << error.warnings << std::flush;
        return;
    }
    for (const diagnostic& d : loaderwarnings(error.warnings, run.tunedir))
        std::cerr << formatted(d, run.diagnostics) << '\n';
    std::cerr << std::flush;
}

// 16-bit values go to the file low byte first, whatever the host (a
// little-endian host writes its buffer as it is and never calls this).
[[maybe_unused]] void littleendian(const std::vector<std::int16_t>& values,
                                   std::vector<std::uint8_t>& bytes) {
    bytes.resize(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(values[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFFu);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

void toolong(const std::string& outfile) {
    std::cerr << "wavelark: cannot write output file '" << outfile
              << "': the tune is longer than a WAV file can hold (" << maxdatabytes
              << " bytes of sample data)" << std::endl;
}

}  // namespace

std::ostream& messagestream(int stream, const settings& run) {
    return stream == 1 && !tostandardoutput(run) ? std::cout : std::cerr;
}

int render(const settings& run) {
    wavelark_error error{};
    tunehandle tune(wavelark_open(run.tunedir.c_str(), 0, &error));
    printwarnings(error, run);
    if (!tune) {
        printerror(error, run);
        return fatalstatus;
    }
    outputfile out(run.outfile);

    const auto blockframes = static_cast<std::size_t>(run.blocklen / 2);
    const std::size_t blockbytes = (run.sixteen ? 4 : 2) * blockframes;
    // Only the buffer of the width in use.
    std::vector<std::uint8_t> block8(run.sixteen ? 0 : 2 * blockframes);
    std::vector<std::int16_t> block16(run.sixteen ? 2 * blockframes : 0);
    std::vector<std::uint8_t> bytes16;

    std::uint64_t databytes = 0;
    while (!wavelark_ended(tune.get())) {
        if (!wavcanhold(databytes + blockbytes)) {
            toolong(run.outfile);
            return fatalstatus;
        }
        const long rendered =
            run.sixteen
                ? wavelark_render16(tune.get(), block16.data(), blockframes, run.gain, &error)
                : wavelark_render8(tune.get(), block8.data(), blockframes, run.gain, &error);
        if (rendered < 0) {
            printerror(error, run);
            return fatalstatus;
        }
        if (!run.sixteen) {
            out.write(block8.data(), blockbytes);
        } else if constexpr (std::endian::native == std::endian::little) {
            out.write(reinterpret_cast<const std::uint8_t*>(block16.data()), blockbytes);
        } else {
            littleendian(block16, bytes16);
            out.write(bytes16.data(), bytes16.size());
        }
        databytes += blockbytes;
    }

    std::ostringstream header;
    write_header(header, static_cast<std::uint32_t>(databytes), run.sixteen);
    out.finish(header.str());
    return 0;
}
