#include "driver/standardoutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>
#include <string>

#include "driver/blockrender.h"
#include "driver/outputfailure.h"
#include "driver/streams.h"
#include "driver/tune.h"
#include "driver/wavheader.h"

namespace {

// The output's name in messages: the -o value as given.
const std::string outname = "-";

// Frames rendered and written at once: 64 KiB of 16-bit data, a pipe's
// usual capacity, whatever the block size.
constexpr std::size_t stretchframes = std::size_t{1} << 14;

void writeout(std::span<const std::uint8_t> data) {
    const int failure = writefully(STDOUT_FILENO, data.data(), data.size());
    if (failure != 0) throw outputfailure("write output file", outname, failure);
}

}  // namespace

void refuseterminal() {
    if (::isatty(STDOUT_FILENO) == 1)
        throw commandlineerror(
            "-o - sends the WAV to standard output, which is a terminal: audio does not belong "
            "on a screen (pipe it into a player, e.g. wavelark -o - | aplay, or write a file with "
            "-o NAME.wav)");
}

int streamtostandardoutput(wavelark_tune* tune, const settings& run) {
    // A closed standard output now holds /dev/null: the audio would reach
    // nobody.
    if (closedatstart(STDOUT_FILENO)) throw outputfailure("write output file", outname, EBADF);

    wavelark_error error{};
    const std::int64_t tuneframes = wavelark_frames(tune, nullptr, &error);
    if (tuneframes < 0) {
        printerror(error, run, tune);
        return fatalstatus;
    }
    // Whole blocks, the last one padded with silence, as a file holds them.
    const auto blockframes = static_cast<std::uint64_t>(run.blocklen / 2);
    const std::uint64_t framebytes = run.sixteen ? 4 : 2;
    const auto frames = static_cast<std::uint64_t>(tuneframes);
    const std::optional<std::uint64_t> databytes = wavdatabytes(frames, blockframes, framebytes);
    if (!databytes) throw outputfailure("write output file", outname, toolongforwav());
    const std::uint64_t dataframes = *databytes / framebytes;

    std::ostringstream header;
    write_header(header, static_cast<std::uint32_t>(dataframes * framebytes), run.sixteen);
    const std::string head = header.str();
    writeout({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});

    blockrender stretch(run.sixteen, stretchframes);
    std::uint64_t sounding = 0;
    for (std::uint64_t done = 0; done < dataframes; done += stretchframes) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(stretchframes, dataframes - done));
        const long rendered = stretch.render(tune, count, run.gain, error);
        if (rendered < 0) {
            printerror(error, run, tune);
            return fatalstatus;
        }
        sounding += static_cast<std::uint64_t>(rendered);
        writeout(stretch.mix());
    }
    // The header promised the length the notation was measured to have.
    if (sounding != frames || !wavelark_ended(tune))
        throw outputfailure("write output file", outname,
                            "the tune rendered " + std::to_string(sounding) + " frames, not the " +
                                std::to_string(frames) + " its header gives");
    return 0;
}
