// wavelark: renders a tune directory into a stereo 44100 Hz WAV file.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "driver/check.h"
#include "driver/expand.h"
#include "driver/lsp.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/render.h"
#include "driver/signals.h"
#include "driver/streams.h"

namespace {

// Prints a text on standard output; status 1 when it could not be written.
int show(bool (*print)(), const char* what) {
    if (print()) return 0;
    const int reason = errno;
    std::cerr << "wavelark: cannot write the " << what
              << " to standard output: " << std::strerror(reason) << std::endl;
    return fatalstatus;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: no file of the run may take the number of
    // a closed standard stream.
    takestandardstreams();
    catchsignals();
    removetemporaryaftercrashreport();
    try {
        const settings run = readoptions(argc, argv);
        if (run.help) return show(helptext, "help text");
        if (run.longhelp) return show(longhelptext, "help text");
        if (run.version) return show(versiontext, "version");
        if (run.lsp) return lsp::serve(0, 1);
        if (run.check) {
            const int status = checktune(run.tunedir, run.diagnostics, std::cout);
            return reportreached(std::cout) ? status : fatalstatus;
        }
        if (run.expand) return expandscore(run);
        return render(run);
    } catch (const commandlineerror& error) {
        // With "-o -" standard output is the audio's.
        (messagesonstandarderror(argc, argv) ? std::cerr : std::cout) << error.what() << std::endl;
        return usagestatus;
    } catch (const outputfailure& error) {
        // Unwinding has removed the temporary file; the output is untouched.
        std::cerr << error.what() << std::endl;
        return fatalstatus;
    } catch (const std::bad_alloc&) {
        std::cerr << "wavelark: out of memory" << std::endl;
        return fatalstatus;
    }
}
