// Helpers for tests that touch files: a scratch folder per test, tune
// directories written into it, and runs of the real binary.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder for one test. Removed when the test passes; kept, and named
// on standard error, when it fails, so the case can be inspected.
class scratchdir {
public:
    scratchdir();
    ~scratchdir();
    scratchdir(const scratchdir&) = delete;
    scratchdir& operator=(const scratchdir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // Writes `content` to the file `name` below the folder, creating folders.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // Writes a tune directory `name`: channels.txt from `index`, and one
    // channel<i>.wlk per entry of `channels`.
    std::filesystem::path tune(const std::string& name, const std::string& index,
                               const std::vector<std::string>& channels) const;
    // The names of the entries of `dir`, sorted.
    static std::vector<std::string> entries(const std::filesystem::path& dir);

private:
    std::filesystem::path root;
};

// A tune folder `name` in which every channel leans on the others: channel 0
// a sine ring-modulated by channel 1, channels 1 and 2 noise drawing from the
// tune's one random sequence, channel 3 a square ring-modulated by channel
// 0, with rests and pans. Muting or soloing any of them must leave the
// others exactly as they sound in the full mix.
std::filesystem::path ringandnoise(const scratchdir& dir, const std::string& name = "tune");

// Whether a run's temporary output file: ".wavelark-" and six characters.
bool istemporary(const std::filesystem::path& file);
// The names of the temporary files in `dir`; none when `dir` is gone.
std::vector<std::string> temporaries(const std::filesystem::path& dir);

// Whether two renders are the same bytes, described in a line: a failure
// must not print megabytes of samples.
template <class bytes>
::testing::AssertionResult samebytes(const bytes& actual, const bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected, first difference at byte " << (at.first - actual.begin());
}

struct runresult {
    int status = -1;        // the exit status, or 128 + signal
    std::string out;        // standard output
    std::string err;        // standard error
    long peakkib = 0;       // the run's largest resident set, in KiB
    double cpuseconds = 0;  // the processor time the run took, user and system
};

// Runs the built wavelark binary with `args` in the working directory `cwd`.
runresult runwavelark(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// A descriptor the run is handed: `file` opened with `flags` on number `fd`.
struct handedfile {
    int fd;
    std::filesystem::path file;
    int flags;
};

// A run of the binary with more control than runwavelark gives. Standard
// output and error go to files of their own unless said otherwise, and no
// other descriptor of the test reaches the run unless handed over; core
// dumps are off, so a run that a signal ends leaves no core file behind.
struct launch {
    std::vector<std::string> args;  // "{pid}" in an argument becomes the run's process id
    std::filesystem::path cwd;
    std::filesystem::path tmpdir;                     // TMPDIR of the run, when not empty
    std::uint64_t filesizelimit = ~std::uint64_t{0};  // bytes, none by default
    std::uint64_t memorylimit = ~std::uint64_t{0};    // bytes of address space, none by default
    std::vector<int> ignoredsignals;                  // ignored by the caller, as nohup does
    bool deafstdout = false;           // standard output is a pipe whose reader has gone
    std::filesystem::path stdoutfile;  // standard output goes here instead, e.g. /dev/full
    std::vector<handedfile> handed;    // further descriptors, opened before the closing below
    std::vector<int> closed;           // descriptors closed at the start, standard ones too
    // The user and group the run has, with no further groups, where the
    // test runs as the superuser (see unprivileged()); -1: the test's own.
    int asuser = -1;
};

// A user id that is not the superuser's, for runs that must meet the rights
// of files (the superuser passes them all), or -1 when the test cannot run
// as another user (it is not the superuser itself).
int unprivileged();

class running {
public:
    explicit running(const launch& how);
    ~running();
    running(const running&) = delete;
    running& operator=(const running&) = delete;

    int pid() const { return child; }
    // True once the run has ended; it is still there for wait() to collect.
    bool ended() const;
    // Waits for the end of the run, for three minutes at most: a run still
    // going then is killed, and its status shows SIGKILL.
    runresult wait();

private:
    std::filesystem::path outpath() const;
    std::filesystem::path errpath() const;

    std::filesystem::path streams;  // standard output and error of the run
    int child = -1;
    bool collected = false;
};

// Starts the run and waits for its end.
runresult start(const launch& how);

std::string readfile(const std::filesystem::path& file);
std::vector<std::uint8_t> readbytes(const std::filesystem::path& file);

// A WAV file read back: its 44-byte header fields and sample data.
struct wavfile {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    std::uint32_t riffsize = 0;
    std::uint32_t datasize = 0;
    std::uint16_t bits = 0;
    // The 16-bit samples of data, little-endian.
    std::vector<std::int16_t> samples16() const;
};
wavfile readwav(const std::filesystem::path& file);

}  // namespace testing_support
