#include "driver/expand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/outputfailure.h"
#include "driver/tune.h"

namespace {

namespace fs = std::filesystem;

// A file written under a temporary name beside its path and renamed over it
// once complete; removed again if it never gets there.
class atomicfile {
public:
    atomicfile(std::string path, const std::string& text) : path(std::move(path)) {
        temporary = (fs::path(this->path).parent_path() / ".wavelark-XXXXXX").string();
        const int fd = mkstemp(temporary.data());
        if (fd < 0) throw outputfailure("write file", this->path, errno);
        made = true;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int reason = n < 0 ? errno : EIO;
                ::close(fd);
                throw outputfailure("write file", this->path, reason);
            }
            done += static_cast<std::size_t>(n);
        }
        // Readable as files written by the user are.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) {
            const int reason = errno;
            ::close(fd);
            throw outputfailure("write file", this->path, reason);
        }
        if (::close(fd) != 0) throw outputfailure("write file", this->path, errno);
    }
    ~atomicfile() {
        if (made) ::unlink(temporary.c_str());
    }
    atomicfile(const atomicfile&) = delete;
    atomicfile& operator=(const atomicfile&) = delete;

    void place() {
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw outputfailure("write file", path, errno);
        made = false;
    }

private:
    std::string path;
    std::string temporary;
    bool made = false;
};

// The score's path as a comment line may hold it.
std::string oneline(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    return text;
}

// The names of the compiled folder's files.
std::vector<std::string> filenames(int channels) {
    std::vector<std::string> names{"channels.txt"};
    for (int c = 0; c < channels; ++c) names.push_back("channel" + std::to_string(c) + ".wlk");
    return names;
}

// The folder to write into, created when missing; throws when it holds a
// file that is not one of `names`.
void preparefolder(const std::string& dir, const std::vector<std::string>& names) {
    std::error_code failed;
    const fs::file_status status = fs::status(dir, failed);
    if (!fs::exists(status)) {
        if (!fs::create_directories(dir, failed) && failed)
            throw outputfailure("create folder", dir, failed.message());
        return;
    }
    if (!fs::is_directory(status)) throw outputfailure("expand into", dir, "it is not a folder");
    for (fs::directory_iterator entry(dir, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        const std::string name = entry->path().filename().string();
        if (std::find(names.begin(), names.end(), name) == names.end())
            throw outputfailure("expand into", dir,
                                "it holds '" + name +
                                    "', which is no file of this score's folder; give a new "
                                    "folder or one expanded from this score before");
    }
    if (failed) throw outputfailure("expand into", dir, failed.message());
}

}  // namespace

int expandscore(const settings& run) {
    const tunehandle tune = opentune(run);
    if (!tune) return fatalstatus;
    // A part with an error compiles only up to it: such a folder would
    // not be the score.
    const int channels = wavelark_channels(tune.get());
    std::vector<wavelark_error> errors(static_cast<std::size_t>(std::max(channels, 1)));
    if (wavelark_check(tune.get(), errors.data()) > 0) {
        for (int c = 0; c < channels; ++c)
            if (errors[static_cast<std::size_t>(c)].status != WAVELARK_OK)
                printerror(errors[static_cast<std::size_t>(c)], run, tune.get());
        return fatalstatus;
    }
    const std::string& dir = *run.expand;
    const std::vector<std::string> names = filenames(channels);
    preparefolder(dir, names);

    const std::string score = oneline(run.tunedir);
    std::vector<std::unique_ptr<atomicfile>> files;
    for (int c = -1; c < channels; ++c) {
        std::size_t length = 0;
        const char* compiled = wavelark_text(tune.get(), c < 0 ? WAVELARK_INDEX_TEXT : c, &length);
        std::string text(compiled, length);
        if (c < 0) {
            // Nothing after the wave types is read.
            text += "compiled from " + score + " by wavelark --expand\n";
        } else if (!text.empty()) {
            // A comment first changes nothing the channel plays; an empty
            // part stays empty, as a channel with no text at all ends at once.
            text = "; channel " + std::to_string(c) + " of " + score +
                   ", compiled by wavelark --expand: edit the score, not this file\n" + text;
        }
        files.push_back(std::make_unique<atomicfile>(
            (fs::path(dir) / names[static_cast<std::size_t>(c + 1)]).string(), text));
    }
    for (const auto& file : files) file->place();
    return 0;
}
