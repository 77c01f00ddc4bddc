#include "driver/streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr int standardcount = 3;

std::array<bool, standardcount> closed{};
// The caller's descriptors, sorted; read once at the start of the run.
std::vector<int> callers;

bool isopen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Puts something harmless on the closed descriptor `fd`: /dev/null, or where
// there is none (a bare chroot), the root folder, which every write refuses.
void fill(int fd) {
    int filler = ::open("/dev/null", O_RDWR);
    if (filler < 0) filler = ::open("/", O_RDONLY | O_DIRECTORY);
    if (filler < 0 || filler == fd) return;
    // The lowest free number is `fd` as long as the lower ones are open, so
    // this only happens when something else is amiss; move it into place.
    ::dup2(filler, fd);
    ::close(filler);
}

// Every descriptor open now, from the process's own descriptor folder. The
// folder's own descriptor is left out. Without /proc no path can name a
// descriptor either, so an empty list then loses nothing.
std::vector<int> opendescriptors() {
    std::vector<int> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return found;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        found.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

void takestandardstreams() {
    for (int fd = 0; fd < standardcount; ++fd) {
        if (isopen(fd)) continue;
        closed[fd] = true;
        fill(fd);
    }
    callers = opendescriptors();
    std::erase_if(callers, [](int fd) { return closedatstart(fd); });
}

bool closedatstart(int fd) { return fd >= 0 && fd < standardcount && closed[fd]; }

bool handedover(int fd) { return std::binary_search(callers.begin(), callers.end(), fd); }

int writefully(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
            // Full: wait until the reader has taken some. A reader that has
            // gone shows as an error of the next write.
            pollfd wanted{fd, POLLOUT, 0};
            if (::poll(&wanted, 1, -1) < 0 && errno != EINTR) return errno;
            continue;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

bool reportreached(std::ostream& out) {
    out.flush();
    if (out && !closedatstart(STDOUT_FILENO)) return true;
    const int reason = closedatstart(STDOUT_FILENO) ? EBADF : (errno != 0 ? errno : EIO);
    std::cerr << "wavelark: cannot write the report to standard output: " << std::strerror(reason)
              << std::endl;
    return false;
}
