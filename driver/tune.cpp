#include "driver/tune.h"

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "driver/diagnostics.h"

namespace {

// The text of a notation file as it is now, for the character a message
// shows; nothing when it cannot be read.
std::optional<std::string> filetext(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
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

}  // namespace

std::ostream& messagestream(int stream, const settings& run) {
    return stream == 1 && !tostandardoutput(run) ? std::cout : std::cerr;
}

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

tunehandle opentune(const settings& run) {
    wavelark_error error{};
    tunehandle tune(wavelark_open(run.tunedir.c_str(), 0, &error));
    printwarnings(error, run);
    if (!tune) printerror(error, run);
    return tune;
}
