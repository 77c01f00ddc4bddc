/*
 * Opens the tune named by the run's settings through libwavelark and prints the loader's warnings
 * and errors, either raw or as formatted diagnostics. opentune prints warnings first and then,
 * only on failure, the error, which goes through messagestream to the stream the library named.
 */
#include "driver/tune.h"

#include <iostream>

#include "driver/diagnostics.h"

namespace {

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
    // Stream 1 goes to std::cout only when tostandardoutput(run) is false; stream 2, and any other
    // value, goes to std::cerr.
    return stream == 1 && !tostandardoutput(run) ? std::cout : std::cerr;
}

void printerror(const wavelark_error& error, const settings& run, const wavelark_tune* tune) {
    std::ostream& stream = messagestream(error.stream, run);
    if (run.diagnostics == diagnosticformat::plain) {
        stream << error.message << std::endl;
        return;
    }
    stream << formatted(diagnosticof(error, run.tunedir, tune), run.diagnostics) << std::endl;
}

tunehandle opentune(const settings& run) {
    wavelark_error error{};
    tunehandle tune(isscore(run.tunedir) ? wavelark_open_score(run.tunedir.c_str(), 0, &error)
                                         : wavelark_open(run.tunedir.c_str(), 0, &error));
    // Warnings are printed whether or not the open succeeded, and before the error, so they always
    // come first.
    printwarnings(error, run);
    if (!tune) printerror(error, run);
    return tune;
}
