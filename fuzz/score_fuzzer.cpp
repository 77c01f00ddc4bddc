// A score, whatever its bytes, through the public C API: opened from
// memory, and when it opens, rendered beside the notation it compiled to.
//
// Input: one mode byte, then the score's text.
//   bit 0: the tune loops (WAVELARK_LOOP)
//   bit 1: 16-bit renders (else 8-bit)
//
// Checks: an opening that fails gives one error line of the score's form
// ("ERROR: ... of score.wlks") with a position inside the text, or a known
// loader or argument error; a score that opens hands back its own text,
// warnings of the score's form with positions inside it, and renders, block
// for block, the same values, the same end and an error at the same call as
// its compiled notation opened as a tune in memory; every error and every
// reading position it gives lies inside the score. Nothing is printed. A
// violated check prints what it found and aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "include/libwavelark.h"

namespace {

// Renders are bounded, so that no duration holds the fuzzer up.
constexpr std::size_t blockframes = 4093;
constexpr int blocks = 48;
// Compiled notation smaller than this keeps its whole map back to the score.
constexpr std::size_t askpositionsbelow = std::size_t{1} << 19;

[[noreturn]] void violated(const char* what, const std::string& detail) {
    std::fprintf(stderr, "score_fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

struct closer {
    wavelark_tune* tune;
    ~closer() { wavelark_close(tune); }
};

// Whether a 0-based line and character lie in the text, its end included.
bool inside(std::string_view text, int line, int character) {
    if (line < 0 || character < 0) return false;
    std::size_t at = 0;
    for (int l = 0; l < line; ++l) {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    const std::size_t end = std::min(text.find('\n', at), text.size());
    return static_cast<std::size_t>(character) <= end - at;
}

bool oneline(const char* message) { return std::strchr(message, '\n') == nullptr; }

void checkplaced(std::string_view text, const wavelark_error& e, const char* head,
                 const char* what) {
    const std::string message = e.message;
    if (!oneline(e.message) || message.rfind(head, 0) != 0 ||
        message.find(" of score.wlks") == std::string::npos)
        violated(what, "malformed: " + message);
    if (!inside(text, e.line, e.character))
        violated(what, "position outside the score: " + message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const unsigned flags = (mode & 1u) != 0 ? WAVELARK_LOOP : 0u;
    const bool sixteen = (mode & 2u) != 0;

    wavelark_error error{};
    wavelark_tune* opened = wavelark_open_score_memory(text.data(), text.size(), flags, &error);
    if (opened == nullptr) {
        if (error.status == WAVELARK_ERROR_NOTATION)
            checkplaced(text, error, "ERROR: ", "opening");
        else if (error.status != WAVELARK_ERROR_MEMORY || !oneline(error.message))
            violated("opening", std::string("unexpected error: ") + error.message);
        return 0;
    }
    const closer score{opened};

    std::size_t length = 0;
    const char* own = wavelark_text(opened, WAVELARK_SCORE_TEXT, &length);
    if (own == nullptr || std::string_view(own, length) != text)
        violated("score text", "not the text it was opened from");

    const int count = wavelark_score_warnings(opened, nullptr, 0);
    std::vector<wavelark_error> warnings(static_cast<std::size_t>(std::max(count, 0)));
    if (wavelark_score_warnings(opened, warnings.data(), count) != count)
        violated("warnings", "a different count the second time");
    for (const wavelark_error& w : warnings) checkplaced(text, w, "WARNING: ", "warning");

    // The compiled notation, as a tune of its own.
    const int channels = wavelark_channels(opened);
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    std::size_t compiledbytes = 0;
    for (int c = 0; c < channels; ++c) {
        std::size_t n = 0;
        texts.push_back(wavelark_text(opened, c, &n));
        lengths.push_back(n);
        compiledbytes += n;
    }
    // A part too large for its map finds each position by compiling again:
    // positions are asked of the others only, so that no input holds the
    // fuzzer up.
    const bool askpositions = compiledbytes < askpositionsbelow;
    wavelark_error folderror{};
    const closer compiled{wavelark_open_memory(wavelark_text(opened, WAVELARK_INDEX_TEXT, nullptr),
                                               texts.data(), lengths.data(), channels, flags,
                                               &folderror)};
    if (compiled.tune == nullptr)
        violated("compiled notation", std::string("does not open: ") + folderror.message);

    std::vector<wavelark_error> checked(static_cast<std::size_t>(std::max(channels, 1)));
    const int failing = wavelark_check(opened, checked.data());
    for (int c = 0; c < channels; ++c)
        if (checked[c].status != WAVELARK_OK) checkplaced(text, checked[c], "ERROR: ", "check");
    if (wavelark_check(compiled.tune, nullptr) != failing)
        violated("check", "the compiled notation has a different number of failing channels");

    std::vector<std::int16_t> a16(2 * blockframes);
    std::vector<std::int16_t> b16(2 * blockframes);
    std::vector<std::uint8_t> a8(2 * blockframes);
    std::vector<std::uint8_t> b8(2 * blockframes);
    for (int block = 0; block < blocks && !wavelark_ended(opened); ++block) {
        wavelark_error ea{};
        wavelark_error eb{};
        const long na = sixteen ? wavelark_render16(opened, a16.data(), blockframes, 1.0f, &ea)
                                : wavelark_render8(opened, a8.data(), blockframes, 1.0f, &ea);
        const long nb = sixteen
                            ? wavelark_render16(compiled.tune, b16.data(), blockframes, 1.0f, &eb)
                            : wavelark_render8(compiled.tune, b8.data(), blockframes, 1.0f, &eb);
        if (na != nb) violated("render", "the score and its notation render different lengths");
        if (na < 0) {
            checkplaced(text, ea, "ERROR: ", "render");
            if (ea.channel != eb.channel)
                violated("render", "the error is in another channel than the notation's");
            break;
        }
        if (sixteen ? a16 != b16 : a8 != b8)
            violated("render", "the score and its notation render different values");
        if (wavelark_ended(opened) != wavelark_ended(compiled.tune))
            violated("render", "the score and its notation end at different times");
        for (int c = 0; askpositions && c < channels; ++c) {
            int line = -1;
            int character = -1;
            if (wavelark_position(opened, c, &line, &character) != 0 ||
                !inside(text, line, character))
                violated("position", "outside the score: line " + std::to_string(line) +
                                         ", character " + std::to_string(character));
        }
    }
    return 0;
}
