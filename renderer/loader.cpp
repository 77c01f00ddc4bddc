// Loading a tune: channels.txt, every channel's notation and every channel's
// starting state. A folder is read completely when the tune is opened, so
// the renderer works on a snapshot that later edits never reach.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "generators/phasecache.h"
#include "renderer/wavelark.h"
#include "renderer/wavetypes.h"

namespace {

// The folder named in the messages of a tune held in memory.
constexpr const char* memoryfolder = "tune";

// A file that cannot be opened. Where it is there but cannot be read (its
// rights, its folder's), the reason follows the path, so that nobody goes
// looking for a missing file; a file that is not there, a loop of links or
// a folder where a file should be gets the line alone.
[[noreturn]] void missingfile(const std::string& path, int reason = 0) {
    std::string line = "ERROR- Failed to find file " + path;
    if (reason != 0 && reason != ENOENT && reason != ENOTDIR && reason != ELOOP)
        line += ": " + std::generic_category().message(reason);
    tunefailure(line);
}

[[noreturn]] void badindex(const std::string& what, const std::string& path) {
    tunefailure("ERROR- " + what + " in file " + path);
}

[[noreturn]] void toolarge(const std::string& path) {
    tunefailure("ERROR- File larger than " + std::to_string(maxnotationbytes) + " bytes: " + path);
}

// The whole text of a file of the tune folder; nothing when there is no such
// file. A folder where a file should be is as missing as no file at all.
// channels.txt is read as far as it can be: a count or wave type that a
// failed read cut off is reported as unreadable.
std::optional<std::string> readwhole(const std::string& path, bool asfaraspossible) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        // Why, as the system tells it: the stream keeps no reason.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        const int reason = errno;
        if (probe != nullptr) std::fclose(probe);
        missingfile(path, probe != nullptr ? 0 : reason);
    }
    // Read straight into the text, all at once where the size is known:
    // growing it piece by piece would copy it again and again into fresh
    // memory. Room for one byte more than the size tells the end at once;
    // a file of unknown size, or one that grew meanwhile, is read on in
    // doubling pieces.
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    // A file known to be too large is refused before its text takes memory.
    if (!unknown && size > maxnotationbytes) toolarge(path);
    std::string text;
    text.resize(unknown || size >= maxnotationbytes ? std::size_t{1} << 16 : size + 1);
    std::size_t length = 0;
    while (true) {
        file.read(text.data() + length, static_cast<std::streamsize>(text.size() - length));
        length += static_cast<std::size_t>(file.gcount());
        if (length > maxnotationbytes) toolarge(path);
        if (length < text.size()) break;
        text.resize(std::min(2 * text.size(), maxnotationbytes + 1));
    }
    text.resize(length);
    // A read that fails for another reason than the end of the file (an I/O
    // error) would otherwise pass for the end and cut the tune short.
    if (file.bad() && !asfaraspossible) tunefailure("ERROR- Failed to read file " + path);
    return text;
}

// A file's text from memory, or from the folder.
std::string tunetext(const std::string& path, const std::optional<std::string>* memory,
                     bool asfaraspossible = false) {
    std::optional<std::string> text =
        memory != nullptr ? *memory : readwhole(path, asfaraspossible);
    if (!text) missingfile(path);
    return std::move(*text);
}

}  // namespace

std::string readnotationfile(const std::string& path) { return tunetext(path, nullptr); }

void wavelark::openchannel(int ch) { channelfile[ch].open(channelfile[ch].text()); }

std::string wavelark::channelpath(int ch) const {
    return std::string(tunedir.data()) + "/channel" + std::to_string(ch) + ".wlk";
}

// Reads the channel count and one wave type per channel. A count or wave
// type that is missing or no integer, and a negative count, stop the run:
// the tune's shape would otherwise be guesswork.
void wavelark::readindex(const std::string& path, const std::string& text) {
    std::istringstream index(text);
    int count = 0;
    if (!(index >> count)) badindex("Missing or unreadable channel count", path);
    if (count < 0) badindex("Negative channel count " + std::to_string(count), path);
    if (count > maxchannels) {
        warnings += "Too many channels- " + std::to_string(count) + " requested, " +
                    std::to_string(maxchannels) + "supported.\n";
        count = maxchannels;
    }
    numchannels = count;
    wavetype.assign(numchannels, 0);
    for (int c = 0; c < numchannels; ++c) {
        if (!(index >> wavetype[c]))
            badindex("Missing or unreadable wave type for channel " + std::to_string(c), path);
        if (wavetype[c] >= static_cast<std::int32_t>(waves::table.size())) {
            warnings += "Requested wave type undefined.  Substituting square wave.\n";
            wavetype[c] = waves::substitute;
        }
    }
}

void wavelark::resetchannel(int ch) {
    linenum[ch] = 0;
    charnum[ch] = 0;
    notes[ch] = freshnote;
    unitlen[ch] = samplerate;
    pan[ch] = 0.5f;
    octave[ch] = 3;
    duration[ch] = samplerate;
    playing[ch] = false;
    resting[ch] = true;
    partner[ch] = -1;
}

void wavelark::allocatechannels(bool rendering) {
    curchar.fill(0);
    linenum.fill(0);
    charnum.fill(0);
    notes.assign(numchannels, notespec{});
    unitlen.assign(numchannels, 0);
    pan.assign(numchannels, 0.0f);
    octave.assign(numchannels, 0);
    duration.assign(numchannels, 0);
    playing.fill(false);
    resting.fill(true);
    good.fill(false);
    partner.assign(numchannels, -1);
    muted.fill(false);
    preparemixer(rendering);
}

// Every channel from the start of its notation, in its starting state.
void wavelark::startchannels(bool looping) {
    anygood = false;
    for (int c = 0; c < numchannels; ++c) {
        openchannel(c);
        // The first character, read like every later one; the counters
        // start at 0 again below.
        advance(c);
        resetchannel(c);
        anygood = anygood || good[c];
    }
    active = anygood;
    loop = looping;
}

wavelark::wavelark(const char* dir, bool looping, const memorytune* memory) {
    try {
        load(memory != nullptr ? memoryfolder : dir, memory);
    } catch (fatalrun& failure) {
        // The warnings printed before the error still belong to the run.
        failure.warnings = warnings;
        throw;
    }
    startchannels(looping);
}

void wavelark::load(const char* dir, const memorytune* memory) {
    if (std::strlen(dir) > maxdirlen)
        tunefailure("Directory path too long.  Please restrict to 256 characters or fewer.", 1);
    std::strcpy(tunedir.data(), dir);

    const std::string indexpath = std::string(dir) + "/channels.txt";
    indextext = std::make_shared<const std::string>(
        tunetext(indexpath, memory != nullptr ? &memory->channels : nullptr, true));
    readindex(indexpath, *indextext);
    allocatechannels();

    // In channel order, so that the lowest-numbered missing file is the one
    // reported.
    const std::optional<std::string> absent;
    for (int c = 0; c < numchannels; ++c) {
        const std::optional<std::string>* text = nullptr;
        if (memory != nullptr)
            text = static_cast<std::size_t>(c) < memory->texts.size() ? &memory->texts[c] : &absent;
        channelfile[c].open(std::make_shared<const std::string>(tunetext(channelpath(c), text)));
    }
}

wavelark::wavelark(const wavelark& other, bool looping, bool rendering)
    : numchannels(other.numchannels),
      tunedir(other.tunedir),
      indextext(other.indextext),
      wavetype(other.wavetype),
      score(other.score),
      warnings(other.warnings) {
    allocatechannels(rendering);
    for (int c = 0; c < numchannels; ++c) channelfile[c].open(other.channelfile[c].text());
    startchannels(looping);
}

wavelark::~wavelark() = default;
