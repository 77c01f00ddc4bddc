/*
 * Checks one input against libwavelark's contract and aborts on the first broken rule. run opens
 * the tune from memory and checks its warnings, error fields, texts and argument refusals. It then
 * measures the tune with wavelark_frames, wavelark_check and the command and lint surveys, and
 * renders it in blocks of every shape and both sample widths. Those renders are compared with each
 * other, with the measured length, with the stems and solo channels, and with the same files
 * opened from a folder. A process-wide scratch object owns the temporary folder and captures
 * everything the library could print, which checkquiet then requires to be empty.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "libwavelark.h"

namespace fuzzing {

namespace {

namespace fs = std::filesystem;

// Every message a notation error may carry.
constexpr std::array<std::string_view, 8> notationmessages = {
    "invalid syntax",
    "pitch out of range",
    "w takes positive int argument in ()s",
    "must close w ()s",
    "use '/' to separate volume envelope rise/run or '~' to separate depth/width for tremolo; "
    "no spaces allowed between specifer and value",
    "use '/' to separate frequency sweep rise/run or '~' to separate depth/width for vibrato; "
    "no spaces allowed between specifer and value",
    "inflection should be a decimal value between 0 and 1 with a leading decimal point, e.g. "
    "'.25' or '.5'; no spaces allowed between specifer and value",
    "panning should be a decimal value between 0 and 1 with a leading decimal point, e.g. "
    "'.25' or '.5'",
};

// The loader's two warnings.
constexpr std::string_view toomanychannels = "Too many channels- ";
constexpr std::string_view substitutedwave =
    "Requested wave type undefined.  Substituting square wave.";

// The folder that the messages of a memory tune name.
constexpr std::string_view memoryfolder = "tune";

// Block lengths in frames. The first render tries every shape of block;
// two more in one width cut the same frames differently, and a block
// boundary must not change a single value. The stems are checked on a short
// render, which is repeated once per channel.
// A looping channel may reread its whole file before every frame, so a
// looping tune renders about an eighth of the frames.
using blocklengths = std::array<std::size_t, 8>;
// Index i of these arrays also decides the block's form in run. Widths alternate from
// plan.sixteenfirst, indices 2 and 5 ask for stems, and index 2, a zero-frame block, passes a null
// buffer. The first four are rendered before a second measure and the last four after it. Their
// total is 5124 frames.
constexpr blocklengths exploringframes = {2048, 1, 0, 2047, 0, 1, 1024, 3};
constexpr blocklengths exploringloopframes = {256, 1, 0, 255, 0, 1, 128, 3};
// The even and uneven cuts add up to the same total, 4096 frames, or 512 when looping.
// comparerenders needs this, because without an error it requires equal value counts.
constexpr std::array<std::size_t, 4> evenframes = {1024, 1024, 1024, 1024};
constexpr std::array<std::size_t, 5> unevenframes = {1, 1023, 2047, 3, 1022};
constexpr std::array<std::size_t, 4> evenloopframes = {128, 128, 128, 128};
constexpr std::array<std::size_t, 5> unevenloopframes = {1, 127, 255, 3, 126};
// The zero-frame block sits among the stem blocks too. Each array is rendered once for the mix and
// once per channel alone.
constexpr std::array<std::size_t, 4> stemframes = {300, 1, 0, 211};
constexpr std::array<std::size_t, 4> stemloopframes = {38, 1, 0, 26};
// Fills buffers before a render, so that a value the library failed to
// write shows.
constexpr std::uint8_t garbage = 0xA5;

// Process-wide state created on first use. It holds a fresh temporary folder with a "tune"
// subfolder for folder comparisons, a file that standard output is pointed at, and a buffer that
// std::cerr and std::clog write into. Everything the library could print lands in one of these
// two, where checkquiet looks.
struct scratch {
    std::string root;
    std::string tune;
    std::stringbuf printed;
    std::streambuf* realerr = nullptr;
    std::streambuf* reallog = nullptr;

    scratch() {
        std::error_code ignored;
        fs::path base = fs::temp_directory_path(ignored);
        // temp_directory_path reports failure through the error code and gives an empty path, so
        // "/tmp" is used then.
        if (base.empty()) base = "/tmp";
        std::string pattern = (base / "wavelark-fuzz-XXXXXX").string();
        // mkdtemp rewrites the X's in place, so the pattern is a mutable string and root takes the
        // rewritten name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("wavelark fuzz: mkdtemp");
            std::abort();
        }
        root = pattern;
        tune = root + "/tune";
        fs::create_directory(tune);
        // The library never prints. Standard output goes to a file that
        // must stay empty, and the C++ error streams to a buffer; libFuzzer
        // reports on standard error, which stays as it is.
        std::fflush(stdout);
        const std::string capture = root + "/stdout";
        const int fd = ::open(capture.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
            std::perror("wavelark fuzz: capture standard output");
            std::abort();
        }
        ::close(fd);
        // The previous buffers are kept so the destructor can put them back before the streams are
        // used at exit.
        realerr = std::cerr.rdbuf(&printed);
        reallog = std::clog.rdbuf(&printed);
    }

    // Runs when the process exits normally; a crashed run leaves the folder
    // for inspection.
    ~scratch() {
        std::cerr.rdbuf(realerr);
        std::clog.rdbuf(reallog);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static scratch& instance() {
        // A function-local static, so the redirection happens at the first call and the folder is
        // removed when statics are destroyed at normal exit.
        static scratch s;
        return s;
    }
};

// The environment is read once per process; every later call returns the cached answer.
bool showing() {
    // WAVELARK_FUZZ_SHOW=1 shows what each call returned, e.g. when
    // replaying an input by hand.
    static const bool show = std::getenv("WAVELARK_FUZZ_SHOW") != nullptr;
    return show;
}

template <class... parts>
void show(const char* format, parts... values) {
    if (!showing()) return;
    // The format strings all come from this file and match the arguments given.
    std::fprintf(stderr, format, values...);
    std::fputc('\n', stderr);
}

// Aborting turns every broken rule into a crash, with the reason printed just above the report.
[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "\nwavelark fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// The message array may hold no NUL when the library left it unset. Its length is therefore
// bounded by the array, not found with strlen.
std::string describe(const wavelark_error& e) {
    const void* end = std::memchr(e.message, '\0', sizeof e.message);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - e.message)
                       : sizeof e.message;
    return "status " + std::to_string(e.status) + ", stream " + std::to_string(e.stream) +
           ", channel " + std::to_string(e.channel) + ", line " + std::to_string(e.line) +
           ", character " + std::to_string(e.character) + ", message \"" +
           std::string(e.message, length) + "\"";
}

// Compares every field except the warnings, which differ between calls.
bool sameerror(const wavelark_error& a, const wavelark_error& b) {
    return a.status == b.status && a.stream == b.stream && a.channel == b.channel &&
           a.line == b.line && a.character == b.character && std::strcmp(a.message, b.message) == 0;
}

bool startswith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool endswith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Every byte is filled, status and position included, so a field the library failed to set shows
// up as a bad status, a missing NUL or a stray position.
wavelark_error garbageerror() {
    wavelark_error e;
    std::memset(&e, garbage, sizeof e);
    return e;
}

// What the checks of an open tune need to know of it.
struct tuneshape {
    // comparefolder replaces this with the real folder path, so that tune errors are matched
    // against the name actually opened.
    std::string folder{memoryfolder};  // the folder its messages name
    int channels = 0;                  // wavelark_channels
    // A tune read once: channel c's file has bytes[c] bytes and lines[c]
    // line ends, and its positions lie within them.
    bool bounded = false;
    std::array<std::size_t, channelfiles> bytes{};
    std::array<std::size_t, channelfiles> lines{};
};

// A call that succeeded says so and carries no message.
void checkclean(const wavelark_error& e, const char* call) {
    // Both halves are needed: a success must report WAVELARK_OK and also leave the message empty.
    if (e.status != WAVELARK_OK || e.message[0] != '\0')
        violated(std::string(call) + " succeeded with an error: " + describe(e));
}

// "Too many channels- N requested, 4supported." and the substitution
// notice, each ended by a line end.
void checkwarnings(const wavelark_error& e, const char* call) {
    // Checked before the string_view is built, which would otherwise read past the array.
    if (std::memchr(e.warnings, '\0', sizeof e.warnings) == nullptr)
        violated(std::string(call) + ": warnings without an end");
    std::string_view text(e.warnings);
    bool first = true;
    // Each line ends in '\n'. The too-many-channels line may appear at most once and only as the
    // first line, while substitution notices may repeat; a too-many line after a notice fails
    // because first is already false.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            violated(std::string(call) + ": a warning without a line end: " + e.warnings);
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line == substitutedwave) {
            first = false;
            continue;
        }
        if (!first || !startswith(line, toomanychannels) ||
            !endswith(line, " requested, 4supported."))
            violated(std::string(call) + ": unexpected warning: " + std::string(line));
        const std::string_view count =
            line.substr(toomanychannels.size(), line.size() - toomanychannels.size() - 23);
        if (count.empty() ||
            !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
            violated(std::string(call) + ": unexpected warning: " + std::string(line));
        first = false;
    }
}

// "ERROR: <message> at character C of line L of channel H", on standard
// output, with the same position in the fields.
void checknotation(const wavelark_error& e, const tuneshape& shape, const std::string& where) {
    // checkerror has already found a NUL in the message, so copying it as a C string stays inside
    // the array.
    const std::string line = e.message;
    constexpr std::string_view prefix = "ERROR: ";
    constexpr std::string_view position = " at character ";
    // rfind takes the last occurrence, so the message part runs from after "ERROR: " up to it.
    const std::size_t at = line.rfind(position);
    // Requiring at to be at least the prefix's length keeps the message substring's length from
    // wrapping.
    if (e.stream != 1 || !startswith(line, prefix) || at == std::string::npos || at < prefix.size())
        violated(where + ": malformed notation error: " + describe(e));
    const std::string_view message =
        std::string_view(line).substr(prefix.size(), at - prefix.size());
    if (std::find(notationmessages.begin(), notationmessages.end(), message) ==
        notationmessages.end())
        violated(where + ": unknown notation error: " + describe(e));
    long character = -1;
    long linenumber = -1;
    long channel = -1;
    int used = 0;
    const std::string tail = line.substr(at);
    // %n does not count toward the 3 conversions. Comparing what it consumed with the tail's
    // length rejects anything after the channel number.
    if (std::sscanf(tail.c_str(), " at character %ld of line %ld of channel %ld%n", &character,
                    &linenumber, &channel, &used) != 3 ||
        static_cast<std::size_t>(used) != tail.size())
        violated(where + ": malformed notation error position: " + describe(e));
    if (character != e.character || linenumber != e.line || channel != e.channel)
        violated(where + ": the fields differ from the message's position: " + describe(e));
    // The channel must be one the tune has, not merely one of the files.
    if (character < 0 || linenumber < 0 || channel < 0 || channel >= shape.channels)
        violated(where + ": notation error outside the tune: " + describe(e));
    if (shape.bounded) {
        // A position may run two characters past the end: the look-ahead
        // stays on the last character while failed reads are still counted.
        const auto c = static_cast<std::size_t>(channel);
        if (static_cast<std::size_t>(linenumber) > shape.lines[c] ||
            static_cast<std::size_t>(character) > shape.bytes[c] + 2)
            violated(where + ": notation error position beyond the input: " + describe(e));
    }
}

// A tune folder error: "ERROR- ..." on standard error, naming a file of the
// tune at its end.
void checktunefailure(const wavelark_error& e, const tuneshape& shape, const std::string& where) {
    const std::string_view message = e.message;
    // The name is matched at the message's end against the folder the shape records: "tune" for a
    // memory tune, the real path for a folder.
    bool namesafile = endswith(message, shape.folder + "/channels.txt");
    for (int c = 0; c < channelfiles; ++c)
        namesafile =
            namesafile || endswith(message, shape.folder + "/channel" + std::to_string(c) + ".wlk");
    if (e.stream != 2 || !startswith(message, "ERROR- ") || !namesafile)
        violated(where + ": malformed tune error: " + describe(e));
}

// An error value: exactly one line of a known form, with its position where
// it has one.
void checkerror(const wavelark_error& e, const tuneshape& shape, const std::string& where) {
    // A message is expected to be a single line with no position. Only notation errors may carry
    // channel, line and character; all other errors must leave all three at -1.
    if (std::memchr(e.message, '\0', sizeof e.message) == nullptr)
        violated(where + ": a message without an end");
    const std::string_view message = e.message;
    if (message.empty() || message.find_first_of("\r\n") != std::string_view::npos)
        violated(where + ": not a single line: " + describe(e));
    const bool positioned = e.status == WAVELARK_ERROR_NOTATION;
    if (!positioned && (e.channel != -1 || e.line != -1 || e.character != -1))
        violated(where + ": a position on an error without one: " + describe(e));
    switch (e.status) {
    case WAVELARK_ERROR_NOTATION: checknotation(e, shape, where); break;
    case WAVELARK_ERROR_TUNE: checktunefailure(e, shape, where); break;
    case WAVELARK_ERROR_MEMORY:
        if (message != "wavelark: out of memory" || e.stream != 2)
            violated(where + ": malformed memory error: " + describe(e));
        break;
    case WAVELARK_ERROR_ARGUMENT:
        if (!startswith(message, "wavelark_") || e.stream != 2)
            violated(where + ": malformed argument error: " + describe(e));
        break;
    // WAVELARK_OK lands here too, so anything passed to checkerror must really be a failure.
    default: violated(where + ": unknown status: " + describe(e));
    }
}

// Opens the input through wavelark_open_memory. channels.txt is passed as a NUL-ended copy when it
// is text and as null otherwise. Each channel file that is text passes its data and length, and
// any other kind passes a null pointer with length 0.
tunehandle openmemory(const tuneinput& input, unsigned flags, wavelark_error& error) {
    // channels.txt is a NUL-ended text; the channel files have lengths.
    std::string index;
    // The copy supplies the NUL the index text needs and lives until the call below returns.
    if (input.index.what == tunefile::kind::text) index = std::string(input.index.text);
    std::array<const char*, channelfiles> texts{};
    std::array<std::size_t, channelfiles> lengths{};
    for (int c = 0; c < channelfiles; ++c) {
        const tunefile& file = input.channels[c];
        if (file.what != tunefile::kind::text) continue;
        // An empty text may have a null data pointer. Passing "" instead keeps an empty file
        // distinct from an absent one, which is passed as null.
        texts[c] = file.text.data() != nullptr ? file.text.data() : "";
        lengths[c] = file.text.size();
    }
    return tunehandle(
        wavelark_open_memory(input.index.what == tunefile::kind::text ? index.c_str() : nullptr,
                             texts.data(), lengths.data(), channelfiles, flags, &error));
}

// Aborts when the file cannot be written, since a folder comparison on a partly written tune would
// report a library fault that is not there.
void writefile(const std::string& path, std::string_view content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file) {
        std::perror("wavelark fuzz: write tune file");
        std::abort();
    }
}

void writefolder(const tuneinput& input) {
    const std::string& dir = scratch::instance().tune;
    // Emptied first, so that files of the previous input cannot turn an absent file into a present
    // one.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    auto place = [&](const tunefile& file, const std::string& name) {
        if (file.what == tunefile::kind::text) writefile(dir + "/" + name, file.text);
        // A directory stands where the file is expected, so the folder open meets a name that
        // cannot be read as a file. Any other kind leaves the name absent.
        if (file.what == tunefile::kind::directory) fs::create_directory(dir + "/" + name);
    };
    place(input.index, "channels.txt");
    for (int c = 0; c < channelfiles; ++c)
        place(input.channels[c], "channel" + std::to_string(c) + ".wlk");
}

// One block of a render.
struct blockstep {
    std::size_t frames;
    bool sixteen;
    bool stems;
    // run sets this only on a zero-frame block, so the library's refusal of a null buffer with
    // frames is checked separately.
    bool nullbuffer = false;  // an empty block passed as NULL
};

// A render: every value of its completed blocks (16-bit ones widened), each
// channel's stem where the blocks asked for stems, and how it ended.
struct rendering {
    // Values from every completed block whose buffer was real, including the silence after the
    // tune's end. stems[c] grows only on stem blocks, so it can be shorter than values.
    std::vector<std::int32_t> values;
    std::vector<std::vector<std::int32_t>> stems;
    std::uint64_t tuneframes = 0;  // the sum of what the render calls returned
    // The sum, over blocks, of how much wavelark_wrapped rose during each call.
    std::uint64_t wrapped = 0;     // wavelark_wrapped's growth over the completed blocks
    std::optional<wavelark_error> error;
    bool ended = false;
};

// Every channel the tune has must report a position within its file. Channels outside 0 to
// channels-1 must be refused with -1, even when both out pointers are null.
void checkpositions(const wavelark_tune* tune, const tuneshape& shape, const std::string& where) {
    for (int c = 0; c < shape.channels; ++c) {
        int line = -1;
        int character = -1;
        if (wavelark_position(tune, c, &line, &character) != 0 || line < 0 || character < 0)
            violated(where + ": no position for channel " + std::to_string(c));
        // Once the notation has run out, the end counts as one more line
        // end.
        if (shape.bounded && (static_cast<std::size_t>(line) > shape.lines[c] + 1 ||
                              static_cast<std::size_t>(character) > shape.bytes[c] + 2))
            violated(where + ": channel " + std::to_string(c) + " reads at line " +
                     std::to_string(line) + ", character " + std::to_string(character) +
                     ", beyond its file");
    }
    if (wavelark_position(tune, shape.channels, nullptr, nullptr) != -1 ||
        wavelark_position(tune, -1, nullptr, nullptr) != -1)
        violated(where + ": a position for a channel the tune does not have");
}

// The width is chosen by the element size: 2 bytes calls the 16-bit functions, anything else the
// 8-bit ones. The stems variants run only when withstems is true.
template <class value>
long callrender(wavelark_tune* tune, value* out, value* const* stems, std::size_t frames,
                float gain, wavelark_error* error, bool withstems) {
    if constexpr (sizeof(value) == 2)
        return withstems ? wavelark_render16_stems(tune, out, stems, frames, gain, error)
                         : wavelark_render16(tune, out, frames, gain, error);
    else
        return withstems ? wavelark_render8_stems(tune, out, stems, frames, gain, error)
                         : wavelark_render8(tune, out, frames, gain, error);
}

// Renders one block into r; false once the tune has failed.
template <class value>
bool renderblock(wavelark_tune* tune, const blockstep& step, float gain, const tuneshape& shape,
                 int skippedstem, rendering& r, const std::string& where) {
    // Stereo interleaved: two values per frame.
    const std::size_t count = 2 * step.frames;
    value filler;
    std::memset(&filler, garbage, sizeof filler);
    // Exactly the values asked for, on the heap, so that a store past the
    // end is caught.
    std::vector<value> out(count, filler);
    std::vector<std::vector<value>> stems;
    std::vector<value*> stempointers;
    if (step.stems) {
        stems.assign(static_cast<std::size_t>(shape.channels), std::vector<value>(count, filler));
        for (int c = 0; c < shape.channels; ++c)
            stempointers.push_back(c == skippedstem ? nullptr : stems[c].data());
        // Sized once to the channel count, so that later stem blocks append to the same
        // per-channel vectors.
        if (r.stems.size() != stems.size()) r.stems.resize(stems.size());
    }
    // Both are read before the call: an ended tune must stay ended, and the wrap count may only
    // grow.
    const bool endedbefore = wavelark_ended(tune) != 0;
    const std::uint64_t wrappedbefore = wavelark_wrapped(tune);
    wavelark_error error = garbageerror();
    const long n = callrender<value>(tune, step.nullbuffer ? nullptr : out.data(),
                                     step.stems ? stempointers.data() : nullptr, step.frames, gain,
                                     &error, step.stems);
    show("%s: %zu %d-bit frames%s: %ld", where.c_str(), step.frames,
         static_cast<int>(sizeof(value) * 8), step.stems ? " with stems" : "", n);
    if (n < 0) {
        // A failure must return exactly -1; any other negative value counts as a broken rule.
        if (n != -1) violated(where + ": a render returned " + std::to_string(n));
        checkerror(error, shape, where);
        // Once a tune has opened, rendering may fail only on notation or memory.
        if (error.status != WAVELARK_ERROR_NOTATION && error.status != WAVELARK_ERROR_MEMORY)
            violated(where + ": a render failed with " + describe(error));
        if (wavelark_ended(tune) != 1) violated(where + ": a failed tune has not ended");
        // Every later render fails with the same error.
        std::array<std::int16_t, 2> frame{};
        wavelark_error again = garbageerror();
        // A one-frame 16-bit probe checks that the failure sticks. The tune must report -1 with an
        // identical error, whatever width failed.
        if (wavelark_render16(tune, frame.data(), 1, gain, &again) != -1 ||
            !sameerror(again, error))
            violated(where +
                     ": a failed tune rendered again, or with another error: " + describe(again));
        show("  %s", describe(error).c_str());
        r.error = error;
        r.ended = true;
        return false;
    }
    checkclean(error, where.c_str());
    // n is at most the block's frames, so begin() + 2 * n below stays within the buffers.
    if (static_cast<std::size_t>(n) > step.frames)
        violated(where + ": " + std::to_string(n) + " tune frames in a block of " +
                 std::to_string(step.frames));
    const bool endedafter = wavelark_ended(tune) != 0;
    // An ended tune must return 0 and stay ended.
    if (endedbefore && (n != 0 || !endedafter))
        violated(where + ": a tune that had ended rendered again");
    // A block may come back short only when the tune ended during it. For example, 300 asked and
    // 120 returned is allowed only if wavelark_ended is then 1.
    if (static_cast<std::size_t>(n) < step.frames && !endedafter)
        violated(where + ": a block came back short, yet the tune has not ended");
    // After the tune's frames, silence, in the mix and in every stem.
    auto silentafter = [&](const std::vector<value>& values) {
        return std::all_of(values.begin() + 2 * n, values.end(), [](value v) { return v == 0; });
    };
    if (!step.nullbuffer && !silentafter(out))
        violated(where + ": sound after the tune's " + std::to_string(n) + " frames");
    for (int c = 0; c < static_cast<int>(stems.size()); ++c)
        if (c != skippedstem && !silentafter(stems[c]))
            violated(where + ": sound in stem " + std::to_string(c) + " after the tune's end");
    const std::uint64_t wrappedafter = wavelark_wrapped(tune);
    if (wrappedafter < wrappedbefore) violated(where + ": the wrap count went down");
    // wrappedafter is at least wrappedbefore at this point, so the difference cannot wrap.
    r.wrapped += wrappedafter - wrappedbefore;
    r.tuneframes += static_cast<std::uint64_t>(n);
    r.ended = endedafter;
    // With a null buffer the frames are 0, so nothing is lost by skipping it.
    if (!step.nullbuffer) r.values.insert(r.values.end(), out.begin(), out.end());
    for (int c = 0; c < static_cast<int>(stems.size()); ++c)
        if (c != skippedstem) r.stems[c].insert(r.stems[c].end(), stems[c].begin(), stems[c].end());
    // Positions are checked after every successful block, so a reading position that ran past its
    // file is caught at the block that caused it.
    checkpositions(tune, shape, where);
    return true;
}

// Renders the steps in order on one tune, stopping at the first failed block. skippedstem is -1
// unless a channel's stem pointer is to be null.
rendering render(wavelark_tune* tune, const std::vector<blockstep>& steps, float gain,
                 const tuneshape& shape, const std::string& where, int skippedstem = -1) {
    rendering r;
    for (const blockstep& step : steps) {
        const bool going =
            step.sixteen
                ? renderblock<std::int16_t>(tune, step, gain, shape, skippedstem, r, where)
                : renderblock<std::uint8_t>(tune, step, gain, shape, skippedstem, r, where);
        if (!going) break;
    }
    show("%s: %llu tune frames, %s", where.c_str(), static_cast<unsigned long long>(r.tuneframes),
         r.error   ? "failed"
         : r.ended ? "ended"
                   : "going on");
    return r;
}

template <std::size_t count>
std::vector<blockstep> onewidth(const std::array<std::size_t, count>& frames, bool sixteen,
                                bool stems = false) {
    std::vector<blockstep> steps;
    // Every step gets the same width and stems flag; none passes a null buffer.
    for (const std::size_t f : frames) steps.push_back({f, sixteen, stems});
    return steps;
}

std::uint64_t framesof(const std::vector<blockstep>& steps) {
    std::uint64_t total = 0;
    for (const blockstep& s : steps) total += s.frames;
    return total;
}

// Two renders of the same frames: the same values, the same end, the same
// error. A failed render keeps only its completed blocks: compare what both
// have.
void comparerenders(const rendering& a, const rendering& b, const std::string& what) {
    // Two renders that both failed must have failed the same way, but may have completed different
    // amounts. For example, 1024 and 1023 completed frames are compared over 2046 values.
    if (a.error.has_value() != b.error.has_value() || (a.error && !sameerror(*a.error, *b.error)))
        violated(what + ": one ended with an error the other did not meet");
    // Without an error, the value counts, frame counts and end flags must all agree, so the prefix
    // compared below is then the whole render.
    if (!a.error &&
        (a.values.size() != b.values.size() || a.tuneframes != b.tuneframes || a.ended != b.ended))
        violated(what + ": another number of frames, or another end");
    const std::size_t common = std::min(a.values.size(), b.values.size());
    const auto [differs, unused] =
        std::mismatch(a.values.begin(), a.values.begin() + common, b.values.begin());
    (void)unused;
    if (differs != a.values.begin() + common) {
        const auto at = static_cast<std::size_t>(differs - a.values.begin());
        violated(what + ": value " + std::to_string(at) + " is " + std::to_string(a.values[at]) +
                 " in one render and " + std::to_string(b.values[at]) + " in the other");
    }
}

// What wavelark_frames said of the tune.
struct measured {
    std::int64_t length = -1;
    wavelark_error error{};
};

// A looping tune measures as the same tune without looping: its first pass.
measured measure(wavelark_tune* tune, const tuneshape& shape) {
    measured m;
    m.error = garbageerror();
    std::vector<wavelark_channel_info> infos(static_cast<std::size_t>(shape.channels) + 1,
                                             wavelark_channel_info{-7, -7, -7});
    m.length = wavelark_frames(tune, infos.data(), &m.error);
    show("wavelark_frames: %lld", static_cast<long long>(m.length));
    if (m.length < 0) {
        // A failure must be exactly -1, carry a checked error, and be of the notation or memory
        // kind.
        if (m.length != -1) violated("wavelark_frames returned " + std::to_string(m.length));
        checkerror(m.error, shape, "wavelark_frames");
        if (m.error.status != WAVELARK_ERROR_NOTATION && m.error.status != WAVELARK_ERROR_MEMORY)
            violated("wavelark_frames failed with " + describe(m.error));
        return m;
    }
    checkclean(m.error, "wavelark_frames");
    // Every channel's notation has run out by the tune's end.
    for (int c = 0; c < shape.channels; ++c) {
        const wavelark_channel_info& info = infos[c];
        // Each channel's input_end must lie within 0 to the tune's length, rings_on must be 0 or
        // 1, and the written length must not be negative.
        if (info.input_end < 0 || info.input_end > m.length ||
            (info.rings_on != 0 && info.rings_on != 1) || info.length < 0)
            violated("wavelark_frames: channel " + std::to_string(c) + " ran out at " +
                     std::to_string(info.input_end) + ", rings on " +
                     std::to_string(info.rings_on) + ", written length " +
                     std::to_string(info.length) + ", in a tune of " + std::to_string(m.length) +
                     " frames");
    }
    const wavelark_channel_info& past = infos[static_cast<std::size_t>(shape.channels)];
    if (past.input_end != -7 || past.rings_on != -7 || past.length != -7)
        violated("wavelark_frames wrote past the channels' infos");
    return m;
}

// A render against the length: the frames it returned once it has ended,
// or the error rendering meets.
void checklength(const measured& m, const rendering& r, std::uint64_t requested,
                 const std::string& what) {
    // With a measured length, a render must not fail. If it ended, it returned exactly that many
    // frames. If not, it returned everything asked and asked for no more than the length. For
    // example, length 5000 against the 5124 exploring frames must end with 5000.
    if (m.length >= 0) {
        const auto length = static_cast<std::uint64_t>(m.length);
        if (r.error)
            violated(what +
                     ": rendering met an error wavelark_frames did not: " + describe(*r.error));
        if (r.ended ? r.tuneframes != length : r.tuneframes != requested || requested > length)
            violated(what + ": " + std::to_string(r.tuneframes) + " tune frames of " +
                     std::to_string(requested) + " rendered, " + (r.ended ? "ended" : "going on") +
                     ", where wavelark_frames says " + std::to_string(length));
        return;
    }
    // When measuring failed, a render must either meet that same error or still be going without
    // one. An end without the error breaks the rule.
    if (r.error ? !sameerror(*r.error, m.error) : r.ended)
        violated(what + ": rendering did not meet wavelark_frames' error " + describe(m.error));
}

// wavelark_commands and wavelark_survey: each command stands after the one
// before it and its event starts where the last one ended; no command stands
// at or past its channel's first error; each lint points at a place of its
// channel, and those of lengths come only for a tune without errors that
// does not loop.
void survey(wavelark_tune* tune, const tuneshape& shape, const std::vector<wavelark_error>& checked,
            bool loop) {
    bool anyerror = false;
    for (int c = 0; c < shape.channels; ++c) {
        // Counted first with no room, then fetched with room for all. Both calls must agree.
        const long count =
            wavelark_commands(tune, c, 0, std::numeric_limits<int>::max(), nullptr, 0);
        if (count < 0) violated("wavelark_commands failed for channel " + std::to_string(c));
        std::vector<wavelark_command> found(static_cast<std::size_t>(count));
        if (wavelark_commands(tune, c, 0, std::numeric_limits<int>::max(), found.data(),
                              found.size()) != count)
            violated("wavelark_commands counted differently with room for all");
        const wavelark_error& e = checked[static_cast<std::size_t>(c)];
        anyerror = anyerror || e.status != WAVELARK_OK;
        std::int64_t clock = 0;
        std::pair<int, int> last{-1, -1};
        for (const wavelark_command& k : found) {
            const std::pair<int, int> at{k.line, k.character};
            const std::pair<int, int> end{k.end_line, k.end_character};
            // Commands are ordered by (line, character), each must end after it starts, and its
            // start must equal the running clock. None may stand at or after the channel's first
            // notation error.
            if (at <= last || end <= at || k.start != clock || k.length < 0 ||
                (e.status == WAVELARK_ERROR_NOTATION && at >= std::pair{e.line, e.character}))
                violated("wavelark_commands: channel " + std::to_string(c) + ", '" +
                         std::string(1, k.letter) + "' at " + std::to_string(k.line) + ":" +
                         std::to_string(k.character) + " to " + std::to_string(k.end_line) + ":" +
                         std::to_string(k.end_character) + ", starting at " +
                         std::to_string(k.start) + " where " + std::to_string(clock) + " was due");
            last = at;
            // Only events advance the clock, by their length but at least 1. For example, event
            // lengths 0 then 3 start at 0 and 1, and the next is due at 4.
            if (k.event != 0) clock += std::max<std::int64_t>(k.length, 1);
        }
    }
    // Channel indices start at 0, so the channel count is the first one out of range.
    if (wavelark_commands(tune, shape.channels, 0, 0, nullptr, 0) != -1)
        violated("wavelark_commands took a channel the tune does not have");
    const long count = wavelark_survey(tune, nullptr, 0);
    show("wavelark_survey: %ld", count);
    if (count < 0) violated("wavelark_survey failed");
    std::vector<wavelark_lint> lints(static_cast<std::size_t>(count));
    if (wavelark_survey(tune, lints.data(), lints.size()) != count)
        violated("wavelark_survey counted differently with room for all");
    for (const wavelark_lint& l : lints) {
        // Lints must have a known kind, a channel of the tune, a span that ends after it starts,
        // and a one-line message. Length lints may appear only when no channel has an error and
        // the tune does not loop.
        const bool lengths = l.kind == WAVELARK_LINT_RINGS_ON || l.kind == WAVELARK_LINT_SHORTER;
        if (l.kind < WAVELARK_LINT_NO_LENGTH || l.kind > WAVELARK_LINT_SHORTER || l.channel < 0 ||
            l.channel >= shape.channels || l.line < 0 || l.character < 0 ||
            std::pair{l.end_line, l.end_character} <= std::pair{l.line, l.character} ||
            l.message[0] == '\0' || std::memchr(l.message, '\n', sizeof l.message) != nullptr ||
            (lengths && (anyerror || loop)))
            violated("wavelark_survey: lint " + std::to_string(l.kind) + " of channel " +
                     std::to_string(l.channel) + " at " + std::to_string(l.line) + ":" +
                     std::to_string(l.character) + ": " + l.message);
    }
}

// wavelark_check: every channel's first error, or none; the count of them.
std::vector<wavelark_error> check(wavelark_tune* tune, const tuneshape& shape) {
    // One extra slot of filler after the channels' errors; it must come back byte for byte
    // unchanged. It is dropped before returning, so the result holds one error per channel.
    std::vector<wavelark_error> errors(static_cast<std::size_t>(shape.channels) + 1,
                                       garbageerror());
    const int failing = wavelark_check(tune, errors.data());
    show("wavelark_check: %d", failing);
    if (failing < 0 || failing > shape.channels)
        violated("wavelark_check returned " + std::to_string(failing));
    int counted = 0;
    for (int c = 0; c < shape.channels; ++c) {
        const wavelark_error& e = errors[c];
        if (e.status == WAVELARK_OK) {
            checkclean(e, "wavelark_check");
            continue;
        }
        ++counted;
        checkerror(e, shape, "wavelark_check, channel " + std::to_string(c));
        // A notation error in slot c must be channel c's own.
        if (e.status == WAVELARK_ERROR_NOTATION && e.channel != c)
            violated("wavelark_check put channel " + std::to_string(e.channel) +
                     "'s error in channel " + std::to_string(c) + "'s place");
    }
    if (counted != failing)
        violated("wavelark_check counted " + std::to_string(failing) + " failing channels of " +
                 std::to_string(counted));
    const wavelark_error untouched = garbageerror();
    if (std::memcmp(&errors[shape.channels], &untouched, sizeof untouched) != 0)
        violated("wavelark_check wrote past the channels' errors");
    // Passing no array must still give the count.
    if (wavelark_check(tune, nullptr) != failing)
        violated("wavelark_check without errors gave another count");
    errors.pop_back();
    return errors;
}

bool samechecks(const std::vector<wavelark_error>& a, const std::vector<wavelark_error>& b) {
    // The four-iterator std::equal also requires equal lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameerror);
}

// A short render with stems and the last channel muted, against renders of
// each channel alone; at unity gain the stems of the channels heard add up
// to the mix, and their wide sum leaves the width where the wrap count says.
void checkstems(const tuneinput& input, const renderplan& plan, const tuneshape& shape) {
    if (shape.channels == 0) return;
    const unsigned flags = plan.loop ? WAVELARK_LOOP : 0u;
    const bool sixteen = plan.sixteenfirst;
    wavelark_error error = garbageerror();
    const tunehandle mixed = openmemory(input, flags, error);
    // Opening the same input must succeed again now that it succeeded once.
    if (!mixed) violated("a tune that opened once did not open again: " + describe(error));
    const int muted = shape.channels >= 2 ? shape.channels - 1 : -1;
    if (muted >= 0 && wavelark_mute(mixed.get(), muted, 1) != 0)
        violated("wavelark_mute refused a channel of the tune");
    const rendering full =
        render(mixed.get(), onewidth(plan.loop ? stemloopframes : stemframes, sixteen, true),
               plan.gain, shape, "stems");

    for (int c = 0; c < shape.channels; ++c) {
        const tunehandle alone = openmemory(input, flags, error);
        for (int other = 0; other < shape.channels; ++other)
            if (other != c && wavelark_mute(alone.get(), other, 1) != 0)
                violated("wavelark_mute refused a channel of the tune");
        rendering solo =
            render(alone.get(), onewidth(plan.loop ? stemloopframes : stemframes, sixteen),
                   plan.gain, shape, "channel " + std::to_string(c) + " alone");
        // The copy keeps the mix's frame count, end and error, and only the values are swapped for
        // the stem, so comparerenders checks those too.
        rendering stem = full;
        stem.values = full.stems[c];
        comparerenders(stem, solo, "stem " + std::to_string(c) + " and the channel alone");
    }

    // The mix equals the sum of its stems only at unity gain, and only when the render went
    // without error.
    if (plan.gain != 1.0f || full.error) return;
    std::uint64_t wrapped = 0;
    for (std::size_t i = 0; i < full.values.size(); ++i) {
        std::int64_t wide = 0;
        for (int c = 0; c < shape.channels; ++c)
            if (c != muted) wide += full.stems[c][i];
        // The wide sum is cut to the width by the cast. For example, 16-bit stems of 30000 and
        // 10000 sum to 40000, which becomes -25536.
        const std::int32_t cut = sixteen ? std::int32_t{static_cast<std::int16_t>(wide)}
                                         : std::int32_t{static_cast<std::uint8_t>(wide)};
        if (cut != full.values[i])
            violated("value " + std::to_string(i) + " of the mix is " +
                     std::to_string(full.values[i]) + ", the stems add up to " +
                     std::to_string(cut));
        // A value counts as wrapped when the cut changed it. That count must equal the library's
        // wrap count growth over the same blocks.
        wrapped += wide != full.values[i] ? 1 : 0;
    }
    if (wrapped != full.wrapped)
        violated("the wrap count grew by " + std::to_string(full.wrapped) +
                 ", the stems' sum left "
                 "the width " +
                 std::to_string(wrapped) + " times");
}

// The shape of a tune as its files give it, before it is opened.
tuneshape shapeof(const tuneinput& input, const renderplan& plan) {
    tuneshape shape;
    shape.channels = channelfiles;
    shape.bounded = !plan.loop;
    for (int c = 0; c < channelfiles; ++c) {
        const std::string_view text = input.channels[c].text;
        shape.bytes[c] = text.size();
        shape.lines[c] = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return shape;
}

// The texts the tune keeps are the ones it was opened from, byte for byte,
// and there are none for channels the tune does not have.
void checktexts(const wavelark_tune* tune, const tuneinput& input, const tuneshape& shape,
                const std::string& where) {
    for (int c = 0; c < shape.channels; ++c) {
        std::size_t length = 0;
        const char* text = wavelark_text(tune, c, &length);
        if (text == nullptr || text[length] != '\0')
            violated(where + ": no NUL-ended text for channel " + std::to_string(c));
        const tunefile& file = input.channels[c];
        if (file.what == tunefile::kind::text && std::string_view(text, length) != file.text)
            violated(where + ": the text of channel " + std::to_string(c) +
                     " is not the one it was opened from");
    }
    // Every one of these must be refused with a null result: a channel past the last, the index
    // one below WAVELARK_INDEX_TEXT, and a null tune.
    if (wavelark_text(tune, shape.channels, nullptr) != nullptr ||
        wavelark_text(tune, WAVELARK_INDEX_TEXT - 1, nullptr) != nullptr ||
        wavelark_text(nullptr, 0, nullptr) != nullptr)
        violated(where + ": a text for a channel the tune does not have");
}

std::string replaced(std::string text, const std::string& from, std::string_view to) {
    // Only the first occurrence is replaced; a text without it comes back as it was.
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The same files in a folder: the same opening, messages naming the folder
// instead of "tune", and the same bytes.
void comparefolder(const tuneinput& input, const renderplan& plan, const wavelark_error& opened,
                   bool memoryopened, const rendering* even) {
    // Writes the same files to the scratch folder and opens them there, optionally with a trailing
    // slash. Warnings and success must match the memory tune. A failure must read the same once
    // the folder path is replaced by "tune". A success must render the even blocks exactly as the
    // memory tune did.
    writefolder(input);
    const std::string dir = scratch::instance().tune + (plan.trailingslash ? "/" : "");
    wavelark_error error = garbageerror();
    const tunehandle folder(wavelark_open(dir.c_str(), plan.loop ? WAVELARK_LOOP : 0u, &error));
    show("wavelark_open: %s", folder ? "opened" : describe(error).c_str());
    checkwarnings(error, "wavelark_open");
    if (std::strcmp(error.warnings, opened.warnings) != 0)
        violated("other warnings from the folder: " + std::string(error.warnings));
    // When the memory tune failed, even is null. The folder must then fail too, and it returns
    // before even is used.
    if (static_cast<bool>(folder) != memoryopened)
        violated("the folder and the memory tune did not both open, or both fail: " +
                 describe(error) + " / " + describe(opened));
    tuneshape shape = shapeof(input, plan);
    shape.folder = dir;
    if (!folder) {
        checkerror(error, shape, "wavelark_open");
        wavelark_error named = error;
        const std::string message = replaced(error.message, dir, memoryfolder);
        // snprintf truncates to the array and always ends it with a NUL, so the copied message
        // stays within bounds.
        std::snprintf(named.message, sizeof named.message, "%s", message.c_str());
        if (!sameerror(named, opened))
            violated("the folder failed otherwise than the memory tune: " + describe(error) +
                     " / " + describe(opened));
        return;
    }
    checkclean(error, "wavelark_open");
    shape.channels = wavelark_channels(folder.get());
    checktexts(folder.get(), input, shape, "folder");
    const rendering r =
        render(folder.get(), onewidth(plan.loop ? evenloopframes : evenframes, plan.sixteenfirst),
               plan.gain, shape, "folder");
    comparerenders(*even, r, "the folder and the memory tune");
}

void checkquiet() {
    scratch& s = scratch::instance();
    // Flushed first, so anything the library put through stdio shows in the file's size.
    std::fflush(stdout);
    struct stat status {};
    // The capture file is never truncated between runs, so once something is printed, every later
    // run fails as well.
    if (::fstat(STDOUT_FILENO, &status) != 0 || status.st_size != 0 || !s.printed.str().empty())
        violated("the library printed something");
}

}  // namespace

float gainfor(unsigned index) {
    constexpr std::array<float, 8> gains = {1.0f,
                                            0.9999999f,
                                            0.015625f,
                                            3.0f,
                                            -2.5f,
                                            1e30f,
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN()};
    // Cycles through the eight gains by index modulo 8. For example, index 9 gives 0.9999999f.
    return gains[index % gains.size()];
}

void run(const tuneinput& input, const renderplan& plan) {
    // Created before any library call, so that standard output and the error streams are already
    // captured.
    scratch::instance();
    const unsigned flags = plan.loop ? WAVELARK_LOOP : 0u;
    tuneshape shape = shapeof(input, plan);

    wavelark_error opened = garbageerror();
    const tunehandle tune = openmemory(input, flags, opened);
    show("wavelark_open_memory: %s", tune ? "opened" : describe(opened).c_str());
    checkwarnings(opened, "wavelark_open_memory");
    if (!tune) {
        checkerror(opened, shape, "wavelark_open_memory");
        // A failed open may only be a tune error or a memory error.
        if (opened.status != WAVELARK_ERROR_TUNE && opened.status != WAVELARK_ERROR_MEMORY)
            violated("wavelark_open_memory failed with " + describe(opened));
        // The folder is compared even when opening failed, since it must fail the same way.
        if (plan.folder) comparefolder(input, plan, opened, false, nullptr);
        checkquiet();
        return;
    }
    checkclean(opened, "wavelark_open_memory");
    shape.channels = wavelark_channels(tune.get());
    // The channel count must lie within 0 to channelfiles before it is used to size arrays and
    // indices.
    if (shape.channels < 0 || shape.channels > channelfiles)
        violated("wavelark_channels gave " + std::to_string(shape.channels));
    checktexts(tune.get(), input, shape, "wavelark_open_memory");

    // A caller's mistakes are refused and leave the tune as it was.
    wavelark_error refused = garbageerror();
    const int endedatstart = wavelark_ended(tune.get());
    // A null buffer with one frame must be refused with exactly this argument error, and must
    // leave the ended state unchanged.
    if (wavelark_render16(tune.get(), nullptr, 1, plan.gain, &refused) != -1 ||
        refused.status != WAVELARK_ERROR_ARGUMENT ||
        std::strcmp(refused.message, "wavelark_render16: out is NULL") != 0 ||
        wavelark_ended(tune.get()) != endedatstart)
        violated("a NULL buffer was not refused as an argument error: " + describe(refused));
    // Muting a channel the tune lacks, whether past the last or -1, must return -1.
    if (wavelark_mute(tune.get(), shape.channels, 1) != -1 ||
        wavelark_mute(tune.get(), -1, 0) != -1)
        violated("wavelark_mute took a channel the tune does not have");

    const measured length = measure(tune.get(), shape);
    const std::vector<wavelark_error> checked = check(tune.get(), shape);
    survey(tune.get(), shape, checked, plan.loop);
    // The error rendering meets is its channel's first error.
    if (!plan.loop && length.length < 0 && length.error.status == WAVELARK_ERROR_NOTATION &&
        !sameerror(checked[length.error.channel], length.error))
        violated("wavelark_check's error for channel " + std::to_string(length.error.channel) +
                 " is not the one rendering meets: " + describe(checked[length.error.channel]));

    // Blocks of every shape; in the middle, the length again, unchanged.
    std::vector<blockstep> exploring;
    bool sixteen = plan.sixteenfirst;
    const blocklengths& lengths = plan.loop ? exploringloopframes : exploringframes;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Blocks alternate width from plan.sixteenfirst. Indices 2 and 5 ask for stems, and index
        // 2, a zero-frame block, passes a null buffer.
        exploring.push_back({lengths[i], sixteen, i % 3 == 2, i == 2});
        sixteen = !sixteen;
    }
    // Split after the fourth block, so the length can be measured again partway through rendering.
    const std::vector<blockstep> first(exploring.begin(), exploring.begin() + 4);
    const std::vector<blockstep> rest(exploring.begin() + 4, exploring.end());
    // Channel 1's stem pointer is null in stem blocks; with fewer than two channels no pointer has
    // that index.
    rendering explored = render(tune.get(), first, plan.gain, shape, "exploring", 1);
    const measured again = measure(tune.get(), shape);
    // A failed measure's error is compared only without looping.
    if (again.length != length.length ||
        (length.length < 0 && !plan.loop && !sameerror(again.error, length.error)))
        violated("wavelark_frames changed as the tune rendered");
    // Only counts, error and end are merged. checklength reads no values.
    if (!explored.error) {
        const rendering more = render(tune.get(), rest, plan.gain, shape, "exploring", 1);
        explored.tuneframes += more.tuneframes;
        explored.error = more.error;
        explored.ended = more.ended;
    }
    // A looping tune measures its first pass but keeps rendering past it, so lengths are checked
    // only without looping.
    if (!plan.loop) checklength(length, explored, framesof(exploring), "blocks of every shape");
    // Rendering must not change what wavelark_check reports.
    if (!samechecks(check(tune.get(), shape), checked))
        violated("wavelark_check changed as the tune rendered");

    // The same frames cut two ways, in one width; the uneven cut asks for
    // stems on some blocks, which must not change the mix.
    wavelark_error error = garbageerror();
    // Fresh tunes, so both cuts start from the first frame. The explored tune has already moved
    // on.
    const tunehandle eventune = openmemory(input, flags, error);
    const tunehandle uneventune = openmemory(input, flags, error);
    if (!eventune || !uneventune)
        violated("a tune that opened once did not open again: " + describe(error));
    const std::vector<blockstep> evensteps =
        onewidth(plan.loop ? evenloopframes : evenframes, plan.sixteenfirst);
    std::vector<blockstep> unevensteps =
        onewidth(plan.loop ? unevenloopframes : unevenframes, plan.sixteenfirst);
    // Stems are asked on the 1023-frame and 3-frame blocks, so the comparison below also shows
    // that stems leave the mix alone.
    unevensteps[1].stems = unevensteps[3].stems = true;
    const rendering even = render(eventune.get(), evensteps, plan.gain, shape, "even blocks");
    const rendering uneven =
        render(uneventune.get(), unevensteps, plan.gain, shape, "uneven blocks");
    // Same frames, different block boundaries and stem requests: every value must be the same.
    comparerenders(even, uneven, "even and uneven blocks");
    if (!plan.loop) {
        checklength(length, even, framesof(evensteps), "even blocks");
        checklength(length, uneven, framesof(unevensteps), "uneven blocks");
    }

    checkstems(input, plan, shape);
    // The even render is the reference the folder's render must match.
    if (plan.folder) comparefolder(input, plan, opened, true, &even);
    // Checked last, after every library call of the run.
    checkquiet();
}

}  // namespace fuzzing
