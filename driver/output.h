// Where a run's WAV goes. Nothing reaches the output path until the tune has
// rendered completely: a run leaves either a whole WAV there or whatever was
// there before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "driver/outputfailure.h"
#include "driver/outputpath.h"

class outputfile {
public:
    // Prepares to write `path`, and checks everything about it that can be
    // checked before the first frame. A regular file, or a path that does
    // not exist yet, is written under a temporary name (".wavelark-" and six
    // characters) in the folder of the file the path leads to through its
    // symbolic links, and renamed over that file when complete: the links
    // stay links. Anything else (a FIFO, a device, a descriptor the caller
    // handed over) is written through once the data is complete, from an
    // unnamed temporary file in TMPDIR. Throws outputfailure, naming `path`
    // and the reason, when the path cannot be written.
    explicit outputfile(std::string path);
    // Removes the temporary file, if it is still there.
    ~outputfile();
    outputfile(const outputfile&) = delete;
    outputfile& operator=(const outputfile&) = delete;

    // Appends sample data behind the header's place. Throws outputfailure.
    void write(const std::uint8_t* data, std::size_t size);
    // Puts the header in front of the data and the whole file at the path.
    // Throws outputfailure.
    void finish(std::string_view header);

private:
    // Waits for the writer, closes the temporary file and removes it, if it
    // is still there.
    void release();
    void flush();
    void awaitwrite();
    void writeforeground(const std::uint8_t* data, std::size_t size);
    void copydatato(int target);
    void finishspecial(std::string_view header);

    std::string path;  // as the user gave it, for messages
    destination where;
    std::string temppath;  // the named temporary beside the target, until renamed; else empty
    int published = -1;    // its place among the names a fatal signal removes
    std::string tempname;  // the temporary's name for messages, named or not
    const char* datawhat = "write temporary file";  // how a failed data write is reported
    std::string dataname;                           // and the file it names
    int fd = -1;
    // The buffer being filled, and the one being written meanwhile by
    // `writing` (its result: 0, or the errno of a failed write).
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> spare;
    std::future<int> writing;
};
