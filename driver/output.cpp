#include "driver/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "driver/signals.h"
#include "driver/streams.h"

namespace {

// What is gathered before a hand-over to the writer. Larger buffers only
// touch more fresh memory: a quarter of a megabyte renders a 60-second tune
// about a tenth faster than a whole one did.
constexpr std::size_t bufferbytes = std::size_t{1} << 18;
constexpr std::size_t headerbytes = 44;

void writeall(int fd, const std::uint8_t* data, std::size_t size, const char* what,
              const std::string& path) {
    const int failure = writefully(fd, data, size);
    if (failure != 0) throw outputfailure(what, path, failure);
}

std::string temporaryfolder() {
    std::error_code ignored;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ignored);
    return dir.empty() ? std::string("/tmp") : dir.string();
}

}  // namespace

outputfile::outputfile(std::string target) : path(std::move(target)), where(findoutput(path)) {
    buffer.reserve(bufferbytes);
    spare.reserve(bufferbytes);

    if (!where.replace) {
        std::string name = temporaryfolder() + "/wavelark-XXXXXX";
        int error = 0;
        {
            // Unnamed at once, so no signal can leave it behind.
            const signalhold held;
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) ::unlink(name.c_str());
            error = errno;
        }
        if (fd < 0) throw outputfailure("create temporary file", name, error);
        tempname = name;
        datawhat = "write temporary file";
        dataname = name;
        return;
    }

    std::string name = folderof(where.target);
    if (name.back() != '/') name += '/';
    name += ".wavelark-XXXXXX";
    int error = 0;
    {
        // Created and published for removal in one step, as far as any
        // signal can tell.
        const signalhold held;
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        error = errno;
        if (fd >= 0) {
            temppath = name;
            published = publishtemporary(name);
            if (published < 0) {
                release();
                error = ENAMETOOLONG;
            }
        }
    }
    if (fd < 0) throw outputfailure("create output file", path, error);
    tempname = name;
    // The data goes straight into the file that becomes the output, so a
    // failure names the output the user asked for.
    datawhat = "write output file";
    dataname = path;
    if (::fchmod(fd, where.mode) != 0) {
        error = errno;
        release();
        throw outputfailure("create output file", path, error);
    }
    // Room for the header, written once the data size is known.
    buffer.assign(headerbytes, 0);
}

outputfile::~outputfile() { release(); }

void outputfile::release() {
    if (writing.valid()) writing.wait();
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temppath.empty()) {
        const signalhold held;
        ::unlink(temppath.c_str());
        withdrawtemporary(published);
        published = -1;
        temppath.clear();
    }
}

// Hands the filled buffer to a writer in the background, so that the file
// is written while the next stretch of the tune renders.
void outputfile::flush() {
    awaitwrite();
    std::swap(buffer, spare);
    buffer.clear();
    try {
        // The writer never runs a signal handler: signals reach the main
        // thread alone.
        const signalhold held;
        writing = std::async(std::launch::async,
                             [this] { return writefully(fd, spare.data(), spare.size()); });
    } catch (const std::system_error&) {
        // No thread to be had (a memory or process limit): the data is
        // written here and now instead.
        writeall(fd, spare.data(), spare.size(), datawhat, dataname);
    }
}

// Waits for the background write, if any; a failed one ends the run here.
void outputfile::awaitwrite() {
    if (!writing.valid()) return;
    const int failure = writing.get();
    if (failure != 0) throw outputfailure(datawhat, dataname, failure);
}

// Writes what is buffered and then `data`, here and now.
void outputfile::writeforeground(const std::uint8_t* data, std::size_t size) {
    awaitwrite();
    writeall(fd, buffer.data(), buffer.size(), datawhat, dataname);
    buffer.clear();
    writeall(fd, data, size, datawhat, dataname);
}

void outputfile::write(const std::uint8_t* data, std::size_t size) {
    // A block as large as the buffer gains nothing from a copy and a writer
    // thread: it is written at once.
    if (size >= bufferbytes) {
        writeforeground(data, size);
        return;
    }
    if (buffer.size() + size > bufferbytes) flush();
    buffer.insert(buffer.end(), data, data + size);
}

void outputfile::copydatato(int target) {
    awaitwrite();
    if (::lseek(fd, 0, SEEK_SET) != 0) throw outputfailure("read temporary file", tempname, errno);
    buffer.resize(bufferbytes);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            throw outputfailure("read temporary file", tempname, errno);
        }
        if (got == 0) break;
        writeall(target, buffer.data(), static_cast<std::size_t>(got), "write output file", path);
    }
    buffer.clear();
}

void outputfile::finishspecial(std::string_view header) {
    awaitwrite();
    writeall(fd, buffer.data(), buffer.size(), datawhat, dataname);
    buffer.clear();
    // The caller's descriptor must still be open: the path would otherwise
    // name whatever the run opened under its number since.
    if (where.descriptor >= 0 && ::fcntl(where.descriptor, F_GETFD) == -1)
        throw outputfailure("write output file", path, EBADF);
    // A descriptor the caller handed over is written where it stands, as
    // "-o -" writes standard output: opening its path again would start a
    // file the caller appends to or has written into afresh, and a socket
    // cannot be opened by a path at all.
    if (where.descriptor >= 0) {
        sendto(where.descriptor, header);
        return;
    }
    const int target =
        ::open(where.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (target < 0) throw outputfailure("open output file", path, errno);
    try {
        sendto(target, header);
    } catch (...) {
        ::close(target);
        throw;
    }
    if (::close(target) != 0) throw outputfailure("write output file", path, errno);
}

// The header, then the data from the temporary file, into `target`.
void outputfile::sendto(int target, std::string_view header) {
    const auto* head = reinterpret_cast<const std::uint8_t*>(header.data());
    writeall(target, head, header.size(), "write output file", path);
    copydatato(target);
}

void outputfile::finish(std::string_view header) { finishtogether({this}, header); }

// The data and the header complete in the temporary file, which is closed.
void outputfile::complete(std::string_view header) {
    // The last of the data: nothing renders meanwhile, so no writer thread.
    awaitwrite();
    writeall(fd, buffer.data(), buffer.size(), datawhat, dataname);
    buffer.clear();
    const auto* head = reinterpret_cast<const std::uint8_t*>(header.data());
    if (::lseek(fd, 0, SEEK_SET) != 0) throw outputfailure(datawhat, dataname, errno);
    writeall(fd, head, header.size(), datawhat, dataname);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw outputfailure(datawhat, dataname, errno);
}

// The complete temporary file under the output's name. Exchanged with the
// file there, where the file system can exchange two names at once, so
// that the old file can be put back.
void outputfile::putinplace() {
    if (::renameat2(AT_FDCWD, temppath.c_str(), AT_FDCWD, where.target.c_str(), RENAME_EXCHANGE) ==
        0) {
        placed = placement::exchanged;
        return;
    }
    const int error = errno;
    // ENOENT: no file there yet. EINVAL and the like: a file system that
    // cannot exchange names; the file is replaced as before, for good.
    if (error != ENOENT && error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        throw outputfailure("replace output file", path, error);
    if (::rename(temppath.c_str(), where.target.c_str()) != 0)
        throw outputfailure("replace output file", path, errno);
    placed = error == ENOENT ? placement::created : placement::irrevocable;
}

// Undoes putinplace: the old file, or no file, under the output's name
// again, and the new one under the temporary name, which release removes.
void outputfile::putback() noexcept {
    if (placed == placement::exchanged)
        ::renameat2(AT_FDCWD, temppath.c_str(), AT_FDCWD, where.target.c_str(), RENAME_EXCHANGE);
    else if (placed == placement::created)
        ::rename(where.target.c_str(), temppath.c_str());
    placed = placement::none;
}

// Every file is in place: the old file under the temporary name goes, and
// the name is no longer the run's to remove.
void outputfile::settle() noexcept {
    if (placed == placement::exchanged) ::unlink(temppath.c_str());
    temppath.clear();
    withdrawtemporary(published);
    published = -1;
}

void outputfile::refusealiases(const std::vector<const outputfile*>& files,
                               const std::vector<std::string>& tunefiles) {
    std::vector<fileidentity> seen;
    for (const std::string& tunefile : tunefiles) seen.push_back(identityof(tunefile));
    for (const outputfile* file : files) {
        const fileidentity id = identityof(file->where.target);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (!id.same(seen[i])) continue;
            if (i < tunefiles.size())
                throw outputfailure(
                    "write output file", file->path,
                    "it is the tune's file '" + tunefiles[i] + "', which this run reads");
            throw outputfailure("write output file", file->path,
                                "it is the same file as '" + files[i - tunefiles.size()]->path +
                                    "', which this run also writes");
        }
        seen.push_back(id);
    }
}

void outputfile::finishtogether(const std::vector<outputfile*>& files, std::string_view header) {
    for (outputfile* file : files)
        if (file->where.replace) file->complete(header);
    // What is written through cannot be taken back, and may wait on its
    // reader for long: it goes first, before any file is replaced.
    for (outputfile* file : files)
        if (!file->where.replace) file->finishspecial(header);
    std::vector<outputfile*> placed;
    // Renamed, and put back on a failure, with no signal in between: a
    // signal would otherwise remove a temporary name that holds an old file.
    const signalhold held;
    try {
        for (outputfile* file : files) {
            if (!file->where.replace) continue;
            file->putinplace();
            placed.push_back(file);
        }
    } catch (...) {
        for (auto at = placed.rbegin(); at != placed.rend(); ++at) (*at)->putback();
        throw;
    }
    for (outputfile* file : placed) file->settle();
}
