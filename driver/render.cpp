#include "driver/render.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "driver/blockrender.h"
#include "driver/diagnostics.h"
#include "driver/info.h"
#include "driver/output.h"
#include "driver/solomute.h"
#include "driver/standardoutput.h"
#include "driver/stems.h"
#include "driver/wavheader.h"

namespace {

// With stems a block is rendered a stretch at a time, so that the buffers
// of the stems stay small however large the blocks are.
constexpr std::size_t stemstretchframes = std::size_t{1} << 16;

// Renders the tune into the output file and, with --stems, each channel's
// stem into a file beside it. Every file is prepared, and checked, before
// the first frame; they appear whole and all together, or not at all.
int writefiles(wavelark_tune* tune, const settings& run) {
    outputfile out(run.outfile);
    const int stemcount = run.stems ? wavelark_channels(tune) : 0;
    std::vector<std::unique_ptr<outputfile>> stems;
    for (int channel = 0; channel < stemcount; ++channel)
        stems.push_back(std::make_unique<outputfile>(stempath(run.outfile, channel)));
    // No file may be lost to another of the run's files by a link or a
    // second name: neither an output nor a file of the tune.
    std::vector<const outputfile*> written{&out};
    for (const auto& stem : stems) written.push_back(stem.get());
    std::vector<std::string> tunefiles{run.tunedir};
    if (!isscore(run.tunedir)) {
        tunefiles = {tunefile(run.tunedir, "channels.txt")};
        for (int channel = 0; channel < wavelark_channels(tune); ++channel)
            tunefiles.push_back(channelfile(run.tunedir, channel));
    }
    outputfile::refusealiases(written, tunefiles);

    const auto blockframes = static_cast<std::size_t>(run.blocklen / 2);
    const std::size_t blockbytes = (run.sixteen ? 4 : 2) * blockframes;

    // A tune too long for a WAV is refused now, from its length as the
    // notation gives it, not after gigabytes of temporary data.
    wavelark_error error{};
    const std::int64_t frames = wavelark_frames(tune, nullptr, &error);
    if (frames < 0) {
        printerror(error, run, tune);
        return fatalstatus;
    }
    if (!wavdatabytes(static_cast<std::uint64_t>(frames), blockframes, run.sixteen ? 4 : 2))
        throw outputfailure("write output file", run.outfile, toolongforwav());
    const std::size_t stretch =
        stemcount > 0 ? std::min(blockframes, stemstretchframes) : blockframes;
    blockrender block(run.sixteen, stretch, stemcount);

    std::uint64_t databytes = 0;
    while (!wavelark_ended(tune)) {
        if (!wavcanhold(databytes + blockbytes))
            throw outputfailure("write output file", run.outfile, toolongforwav());
        for (std::size_t done = 0; done < blockframes; done += stretch) {
            if (block.render(tune, std::min(stretch, blockframes - done), run.gain, error) < 0) {
                printerror(error, run, tune);
                return fatalstatus;
            }
            const std::span<const std::uint8_t> mix = block.mix();
            out.write(mix.data(), mix.size());
            for (int channel = 0; channel < stemcount; ++channel) {
                const std::span<const std::uint8_t> stem = block.stem(channel);
                stems[static_cast<std::size_t>(channel)]->write(stem.data(), stem.size());
            }
        }
        databytes += blockbytes;
    }

    std::ostringstream header;
    write_header(header, static_cast<std::uint32_t>(databytes), run.sixteen);
    std::vector<outputfile*> files;
    for (const auto& stem : stems) files.push_back(stem.get());
    files.push_back(&out);
    outputfile::finishtogether(files, header.str());
    return 0;
}

}  // namespace

int render(const settings& run) {
    // Refused before anything is read: the command line asks for what no run can do.
    if (tostandardoutput(run)) refuseterminal();
    const tunehandle tune = opentune(run);
    if (!tune) return fatalstatus;
    chooseheard(tune.get(), run);
    if (run.info) return inforeport(tune.get(), run);
    if (tostandardoutput(run)) return streamtostandardoutput(tune.get(), run);
    return writefiles(tune.get(), run);
}
