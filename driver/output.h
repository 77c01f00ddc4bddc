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

    // Throws outputfailure, before anything is rendered, when two of `files`
    // lead to one file, or one of them to a file of `tunefiles` (the run
    // would lose one of them): by a link, a second name, or the same name.
    static void refusealiases(const std::vector<const outputfile*>& files,
                              const std::vector<std::string>& tunefiles);
    // Finishes every one of `files` (the stems, then the output) with the
    // same header: either all of them are at their paths, or, when one
    // cannot be put there, none is. A file already put in place is put back
    // the way it was: the old file under its name again, or no file where
    // there was none. Files written through (a FIFO, a device, a descriptor
    // handed over) cannot be taken back: they are written first, before any
    // file is replaced. Throws the outputfailure of the file that failed.
    static void finishtogether(const std::vector<outputfile*>& files, std::string_view header);

private:
    // How a renamed file took its place, so that it can be put back.
    enum class placement {
        none,        // not yet in place
        exchanged,   // the old file is under the temporary name now
        created,     // there was no file by that name
        irrevocable  // replaced where names cannot be exchanged: no way back
    };
    void complete(std::string_view header);
    void putinplace();
    void putback() noexcept;
    void settle() noexcept;

    // Waits for the writer, closes the temporary file and removes it, if it
    // is still there.
    void release();
    void flush();
    void awaitwrite();
    void writeforeground(const std::uint8_t* data, std::size_t size);
    void copydatato(int target);
    void finishspecial(std::string_view header);
    void sendto(int target, std::string_view header);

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
    placement placed = placement::none;
};
