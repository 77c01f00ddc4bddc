#include "driver/check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "driver/frametime.h"
#include "driver/tune.h"

namespace {

namespace fs = std::filesystem;

// A warning of the report; its plain line names the file, and the position
// where it has one.
diagnostic warningabout(const std::string& file, std::string message, int line = 0,
                        int column = 0) {
    diagnostic d;
    d.file = file;
    d.line = line;
    d.column = column;
    d.warning = true;
    d.plain = "WARNING- " + file + ": " + message;
    if (line > 0)
        d.plain += " (at character " + std::to_string(column - 1) + " of line " +
                   std::to_string(line - 1) + ")";
    d.message = std::move(message);
    return d;
}

// The numbers of channels.txt, read as the loader reads them (blanks, then
// an optional sign and digits), with where each starts; stops at the first
// text that is no number.
struct indexnumber {
    long long value;
    int line;    // from 1
    int column;  // from 1
};

std::vector<indexnumber> indexnumbers(std::string_view text, std::optional<indexnumber>& rest) {
    std::vector<indexnumber> numbers;
    int line = 1;
    int column = 1;
    std::size_t at = 0;
    auto step = [&] {
        if (text[at] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        ++at;
    };
    while (true) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) step();
        if (at == text.size()) return numbers;
        const indexnumber start{0, line, column};
        std::size_t digits = at;
        if (text[digits] == '+' || text[digits] == '-') ++digits;
        if (digits == text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) {
            rest = start;
            return numbers;
        }
        std::size_t end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        indexnumber n = start;
        n.value = std::stoll(std::string(text.substr(at, std::min<std::size_t>(end - at, 18))));
        numbers.push_back(n);
        while (at < end) step();
    }
}

// What is legal in channels.txt but almost always a mistake: numbers the
// count leaves unread, wave types with no generator and silent ones.
// channels.txt is read as the library read it, not opened again.
void indexwarnings(const wavelark_tune* tune, const std::string& tunedir,
                   std::vector<diagnostic>& out) {
    const int channels = wavelark_channels(tune);
    const std::string path = tunefile(tunedir, "channels.txt");
    std::size_t length = 0;
    const char* text = wavelark_text(tune, WAVELARK_INDEX_TEXT, &length);
    if (text == nullptr) return;
    std::optional<indexnumber> rest;
    const std::vector<indexnumber> numbers = indexnumbers(std::string_view(text, length), rest);
    const std::size_t needed = 1 + static_cast<std::size_t>(channels);
    for (std::size_t i = 1; i < std::min(needed, numbers.size()); ++i) {
        const long long value = numbers[i].value;
        // The loader reads a wave type as an int; the library names what it
        // plays.
        const int type = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        const std::string channel = "channel " + std::to_string(i - 1);
        if (value >= WAVELARK_WAVE_TYPES)
            out.push_back(warningabout(path,
                                       "wave type " + std::to_string(value) +
                                           " has no generator: " + channel + " plays a " +
                                           wavelark_wave_name(type) + " wave (0)",
                                       numbers[i].line, numbers[i].column));
        else if (wavelark_wave_sounds(type) == 0)
            out.push_back(warningabout(path,
                                       "wave type " + std::to_string(value) + " is " +
                                           wavelark_wave_name(type) + ": " + channel +
                                           " sounds nothing, though its notes still count "
                                           "for the tune's length",
                                       numbers[i].line, numbers[i].column));
    }
    if (numbers.size() > needed) {
        const indexnumber& extra = numbers[needed];
        out.push_back(warningabout(
            path,
            std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " take " +
                std::to_string(channels) + " wave type" + (channels == 1 ? "" : "s") +
                ": this number and all after it are never read",
            extra.line, extra.column));
    }
    // Words after the wave types are the folder's own notes, as the bundled
    // examples keep them: no warning.
}

// channelN.wlk files beyond the channel count are never played.
void extrafilewarnings(const std::string& tunedir, int channels, std::vector<diagnostic>& out) {
    std::error_code failed;
    std::vector<int> extra;
    for (const auto& entry : fs::directory_iterator(tunedir, failed)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view head = "channel";
        constexpr std::string_view tail = ".wlk";
        if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string number =
            name.substr(head.size(), name.size() - head.size() - tail.size());
        if (!std::all_of(number.begin(), number.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            (number.size() > 1 && number[0] == '0') || number.size() > 9)
            continue;
        if (const int n = std::stoi(number); n >= channels) extra.push_back(n);
    }
    std::sort(extra.begin(), extra.end());
    for (const int n : extra)
        out.push_back(warningabout(channelfile(tunedir, n),
                                   "never played: channels.txt gives " + std::to_string(channels) +
                                       " channel" + (channels == 1 ? "" : "s")));
}

// What the library's survey finds legal but almost always a mistake, each
// at the command it is about; past `most` of them, how many more there are.
void lintwarnings(wavelark_tune* tune, const std::string& tunedir, std::size_t most,
                  std::vector<diagnostic>& out) {
    std::vector<wavelark_lint> lints(std::min<std::size_t>(most, 64));
    long total = wavelark_survey(tune, lints.data(), lints.size());
    if (total > static_cast<long>(lints.size()) && lints.size() < most) {
        lints.resize(std::min(static_cast<std::size_t>(total), most));
        total = wavelark_survey(tune, lints.data(), lints.size());
    }
    const auto shown =
        static_cast<std::size_t>(std::clamp(total, 0L, static_cast<long>(lints.size())));
    for (std::size_t i = 0; i < shown; ++i) {
        const wavelark_lint& l = lints[i];
        // A score's parts are all in the score (the library gives the
        // score's positions); the message names the part.
        const bool score = isscore(tunedir);
        diagnostic d = warningabout(
            score ? tunedir : channelfile(tunedir, l.channel),
            score ? "channel " + std::to_string(l.channel) + ": " + l.message : l.message,
            l.line + 1, l.character + 1);
        // In a score, a lint reads as the score's own warnings do.
        if (score)
            d.plain = "WARNING: " + d.message + " at character " + std::to_string(l.character) +
                      " of line " + std::to_string(l.line) + " of " + tunedir;
        d.channel = l.channel;
        d.endline = l.end_line + 1;
        d.endcolumn = l.end_character + 1;
        out.push_back(std::move(d));
    }
    if (static_cast<std::size_t>(std::max(total, 0L)) > shown)
        out.push_back(
            warningabout(tunedir, counted(static_cast<std::size_t>(total) - shown, "more warning") +
                                      " of the notation like these, not shown"));
}

// What the library finds legal but almost always a mistake in a score.
void scorewarnings(const wavelark_tune* tune, const std::string& path,
                   std::vector<diagnostic>& out) {
    std::vector<wavelark_error> found(
        static_cast<std::size_t>(std::max(wavelark_score_warnings(tune, nullptr, 0), 0)));
    wavelark_score_warnings(tune, found.data(), static_cast<int>(found.size()));
    for (const wavelark_error& w : found) out.push_back(scorediagnostic(w, path, tune, true));
}

}  // namespace

checkfindings findings(wavelark_tune* tune, const wavelark_error& openerror,
                       const std::string& tunedir, std::size_t mostlints) {
    checkfindings found;
    std::vector<diagnostic>& errors = found.errors;
    std::vector<diagnostic>& warnings = found.warnings;
    if (tune == nullptr) {
        // The folder itself: its channels cannot be checked.
        errors.push_back(diagnosticof(openerror, tunedir, nullptr));
        for (const diagnostic& w : loaderwarnings(openerror.warnings, tunedir))
            warnings.push_back(w);
        return found;
    }
    const int channels = wavelark_channels(tune);
    std::vector<wavelark_error> first(static_cast<std::size_t>(std::max(channels, 1)));
    wavelark_check(tune, first.data());
    for (int ch = 0; ch < channels; ++ch)
        if (first[ch].status != WAVELARK_OK)
            errors.push_back(diagnosticof(first[ch], tunedir, tune));
    if (isscore(tunedir)) {
        scorewarnings(tune, tunedir, warnings);
    } else {
        // The loader's own warning of too many channels; its wave-type
        // warnings come positioned from indexwarnings.
        for (const diagnostic& w : loaderwarnings(openerror.warnings, tunedir))
            if (w.message.rfind("Too many channels", 0) == 0) warnings.push_back(w);
        indexwarnings(tune, tunedir, warnings);
        extrafilewarnings(tunedir, channels, warnings);
    }
    lintwarnings(tune, tunedir, mostlints, warnings);
    return found;
}

int checktune(const std::string& tunedir, diagnosticformat format, std::ostream& out) {
    wavelark_error error{};
    const bool score = isscore(tunedir);
    const tunehandle tune(score ? wavelark_open_score(tunedir.c_str(), 0, &error)
                                : wavelark_open(tunedir.c_str(), 0, &error));
    const checkfindings found = findings(tune.get(), error, tunedir);
    // What a failed write of the report leaves in errno is its reason.
    errno = 0;
    // The plain form of a notation error is the program's own line; what
    // stands at its position is the gnu and json forms' to show.
    for (const diagnostic& d : found.errors) out << formatted(d, format) << '\n';
    for (const diagnostic& d : found.warnings) out << formatted(d, format) << '\n';
    if (format == diagnosticformat::plain)
        out << tunedir << ": " << counted(found.errors.size(), "error") << ", "
            << counted(found.warnings.size(), "warning") << '\n';
    out.flush();
    return found.errors.empty() ? 0 : 1;
}
