// The library against the plain reference renderer of the tests, which
// renders one frame at a time with every rule written out once: the same
// tune, the same blocks, the same bytes, the same wrap count, the same
// warnings and the same error.
//
// Input: one mode byte, then up to five parts separated by the line "====":
// channels.txt, then channel0.wlk to channel3.wlk; a channel file without a
// part is missing.
//   bits 0-2: frames per block: 1, 7, 64, 300, 1024, 2048, 4096 or 11025
//   bit 3:    the tune loops (WAVELARK_LOOP)
//   bit 4:    16-bit output
//   bits 5-7: the gain (see fuzzing::gainfor)
// Both render at most about half a second of output, however long the tune.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "libwavelark.h"
#include "reference/reference.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view separator = "\n====\n";
constexpr std::array<int, 8> blockframes = {1, 7, 64, 300, 1024, 2048, 4096, 11025};
constexpr int boundframes = 22050;

// The scratch folder whose "tune" the reference reads, removed when the
// process ends. The working directory stays as it is: libFuzzer reads its
// corpus folders by the paths it was given.
struct scratchfolder {
    std::string path = (fs::temp_directory_path() / "wavelark-reference-XXXXXX").string();
    scratchfolder() {
        if (::mkdtemp(path.data()) == nullptr) {
            std::perror("reference_fuzzer: scratch folder");
            std::abort();
        }
    }
    scratchfolder(const scratchfolder&) = delete;
    scratchfolder& operator=(const scratchfolder&) = delete;
    ~scratchfolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const std::string& scratch() {
    static const scratchfolder folder;
    return folder.path;
}

// The reference's messages name the scratch folder's "tune"; a memory tune
// names "tune".
std::string asmemory(std::string text) {
    const std::string prefix = scratch() + "/";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
        text.erase(at, prefix.size());
    return text;
}

[[noreturn]] void differs(const std::string& what) {
    std::fprintf(stderr, "reference_fuzzer: the library and the reference differ: %s\n",
                 what.c_str());
    std::abort();
}

// The bytes of `blocks` blocks as the program writes them, 16-bit values
// low byte first; stops at the tune's end or at an error.
struct rendering {
    std::vector<std::uint8_t> data;
    std::optional<wavelark_error> error;
};

rendering renderblocks(wavelark_tune* tune, bool sixteen, float gain, int frames, int blocks) {
    rendering r;
    std::vector<std::int16_t> block16(2 * static_cast<std::size_t>(frames));
    std::vector<std::uint8_t> block8(2 * static_cast<std::size_t>(frames));
    for (int done = 0; done < blocks && wavelark_ended(tune) == 0; ++done) {
        wavelark_error error{};
        const long n =
            sixteen ? wavelark_render16(tune, block16.data(), block16.size() / 2, gain, &error)
                    : wavelark_render8(tune, block8.data(), block8.size() / 2, gain, &error);
        if (n < 0) {
            r.error = error;
            return r;
        }
        if (sixteen) {
            for (const std::int16_t v : block16) {
                r.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
                r.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            }
        } else {
            r.data.insert(r.data.end(), block8.begin(), block8.end());
        }
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const int frames = blockframes[mode & 7u];
    const bool loop = (mode & 8u) != 0;
    const bool sixteen = (mode & 16u) != 0;
    const float gain = fuzzing::gainfor(mode >> 5u);
    const int blocks = std::max(1, boundframes / frames);

    // The parts, as files of the folder and as texts in memory.
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<std::optional<std::string>, 1 + fuzzing::channelfiles> parts;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const std::size_t end = text.find(separator);
        parts[part] = std::string(text.substr(0, end));
        // channels.txt reaches the library as a NUL-ended text.
        if (part == 0) parts[part] = parts[part]->substr(0, parts[part]->find('\0'));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + separator.size());
    }
    const fs::path folder = fs::path(scratch()) / "tune";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directory(folder);
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (!parts[part]) continue;
        const std::string name =
            part == 0 ? "channels.txt" : "channel" + std::to_string(part - 1) + ".wlk";
        std::ofstream(folder / name, std::ios::binary) << *parts[part];
    }

    reference::result plain =
        reference::render(folder, sixteen, gain, frames, loop ? blocks : 0, blocks);
    plain.out = asmemory(plain.out);
    plain.err = asmemory(plain.err);

    std::array<const char*, fuzzing::channelfiles> texts{};
    std::array<std::size_t, fuzzing::channelfiles> lengths{};
    for (int c = 0; c < fuzzing::channelfiles; ++c) {
        const std::optional<std::string>& part = parts[static_cast<std::size_t>(c) + 1];
        texts[c] = part ? part->data() : nullptr;
        lengths[c] = part ? part->size() : 0;
    }
    wavelark_error opened{};
    const fuzzing::tunehandle tune(
        wavelark_open_memory(parts[0] ? parts[0]->c_str() : nullptr, texts.data(), lengths.data(),
                             fuzzing::channelfiles, loop ? WAVELARK_LOOP : 0u, &opened));
    // The loader's warnings come first on standard error in both.
    if (plain.err.rfind(opened.warnings, 0) != 0)
        differs("warnings \"" + std::string(opened.warnings) + "\" and \"" + plain.err + "\"");
    std::optional<wavelark_error> failure;
    rendering r;
    if (!tune) {
        failure = opened;
    } else {
        r = renderblocks(tune.get(), sixteen, gain, frames, blocks);
        failure = r.error;
    }
    if (failure) {
        if (plain.status == 0) differs(std::string("only the library fails: ") + failure->message);
        const std::string& printed = failure->stream == 1 ? plain.out : plain.err;
        const std::string line = std::string(failure->message) + "\n";
        if (printed.size() < line.size() ||
            printed.compare(printed.size() - line.size(), line.size(), line) != 0)
            differs("messages \"" + std::string(failure->message) + "\" and \"" + plain.out +
                    "\" / \"" + plain.err + "\"");
        return 0;
    }
    if (plain.status != 0) differs("only the reference fails: " + plain.out + plain.err);
    if (plain.err != opened.warnings) differs("standard error \"" + plain.err + "\"");
    if (!plain.out.empty()) differs("standard output \"" + plain.out + "\"");
    const std::vector<std::uint8_t> expected(plain.wav.begin() + 44, plain.wav.end());
    if (r.data != expected) {
        std::size_t at = 0;
        while (at < r.data.size() && at < expected.size() && r.data[at] == expected[at]) ++at;
        differs("the data: " + std::to_string(r.data.size()) + " and " +
                std::to_string(expected.size()) + " bytes, first difference at byte " +
                std::to_string(at));
    }
    if (wavelark_wrapped(tune.get()) != plain.wrapped)
        differs("wrapped " + std::to_string(wavelark_wrapped(tune.get())) + " and " +
                std::to_string(plain.wrapped));
    return 0;
}
