#include "driver/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "driver/signals.h"

namespace {

// What is gathered before a hand-over to the writer. Larger buffers only
// touch more fresh memory: a quarter of a megabyte renders a 60-second tune
// about a tenth faster than a whole one did.
constexpr std::size_t bufferbytes = std::size_t{1} << 18;
constexpr std::size_t headerbytes = 44;

// Writes all of data; 0, or the errno of the failure.
int writefully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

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
    const int target =
        ::open(where.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (target < 0) throw outputfailure("open output file", path, errno);
    try {
        const auto* head = reinterpret_cast<const std::uint8_t*>(header.data());
        writeall(target, head, header.size(), "write output file", path);
        copydatato(target);
    } catch (...) {
        ::close(target);
        throw;
    }
    if (::close(target) != 0) throw outputfailure("write output file", path, errno);
}

void outputfile::finish(std::string_view header) {
    if (!where.replace) {
        finishspecial(header);
        return;
    }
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
    // Renamed and withdrawn in one step, as far as any signal can tell: a
    // signal never removes a name that now belongs to the output.
    const signalhold held;
    if (::rename(temppath.c_str(), where.target.c_str()) != 0)
        throw outputfailure("replace output file", path, errno);
    temppath.clear();
    withdrawtemporary(published);
    published = -1;
}
