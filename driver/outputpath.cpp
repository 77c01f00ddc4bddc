#include "driver/outputpath.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "driver/outputfailure.h"
#include "driver/streams.h"

namespace {

// How many symbolic links one output path may pass through: as many as the
// system follows in one path.
constexpr int maxlinks = 40;

// The verbs of the messages: a path that cannot hold a new file, and one
// that names something no run can write.
const char* const cannotcreate = "create output file";
const char* const cannotwrite = "write output file";

[[noreturn]] void refuse(const char* what, const std::string& path, int error) {
    throw outputfailure(what, path, error);
}

std::string nameof(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameentry(const struct stat& entry, const std::string& other) {
    struct stat known {};
    return ::stat(other.c_str(), &known) == 0 && known.st_dev == entry.st_dev &&
           known.st_ino == entry.st_ino;
}

// A descriptor number as the descriptor folder spells it: digits, no
// leading zero; -1 for any other name.
int descriptornumber(std::string_view name) {
    if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return -1;
    int number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The descriptor that `path` names when it is an entry of this process's
// own descriptor folder, by whatever name that folder is reached (/dev/fd,
// /proc/self/fd, /proc/<pid>/fd, a thread's fd folder); -1 otherwise. The
// folder is recognised by identity, not by name, so no spelling escapes.
int descriptornamed(const std::string& path) {
    const int number = descriptornumber(nameof(path));
    if (number < 0) return -1;
    const std::string folder = folderof(path);
    struct stat there {};
    if (::stat(folder.c_str(), &there) != 0) return -1;
    if (sameentry(there, "/proc/self/fd") || sameentry(there, "/proc/thread-self/fd"))
        return number;
    // /proc/<pid>/task/<tid>/fd of one of this process's threads.
    struct stat tasks {};
    const bool ofatask = ::stat((folder + "/../..").c_str(), &tasks) == 0 &&
                         sameentry(tasks, "/proc/self/task") && sameentry(there, folder + "/../fd");
    return ofatask ? number : -1;
}

bool onprocfs(const std::string& folder) {
    struct statfs filesystem {};
    return ::statfs(folder.c_str(), &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
}

// The permissions a file created by an ordinary open would get.
mode_t newfilemode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The caller's descriptor `fd`, which `current` names: written through if it
// is still the one the caller handed over and can be written.
destination throughdescriptor(const std::string& path, const std::string& current, int fd) {
    // A standard stream that was closed now holds /dev/null, and any other
    // descriptor not handed over is one of the run's own files (a tune file,
    // the temporary file): writing there would lose the output or destroy
    // the file.
    if (closedatstart(fd) || !handedover(fd)) refuse(cannotwrite, path, EBADF);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) refuse(cannotwrite, path, errno);
    // Opened for reading only (or for no access at all, O_PATH): not meant
    // to take output, and reopening it for writing could block forever on a
    // pipe whose only reader is this run.
    if ((flags & O_ACCMODE) == O_RDONLY) refuse(cannotwrite, path, EBADF);
    struct stat open {};
    if (::fstat(fd, &open) == 0 && S_ISDIR(open.st_mode)) refuse(cannotwrite, path, EISDIR);
    return {false, current, 0, fd};
}

// Something that is written through, as it is: refused now if it cannot be
// opened for writing, rather than after the whole tune has rendered.
destination throughspecial(const std::string& path, const std::string& current) {
    struct stat entry {};
    if (::stat(current.c_str(), &entry) != 0) refuse(cannotwrite, path, errno);
    if (S_ISDIR(entry.st_mode)) refuse(cannotwrite, path, EISDIR);
    if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0)
        refuse("open output file", path, errno);
    return {false, current, 0, -1};
}

// A file of another user in a sticky folder (as /tmp is) that is not ours
// either can be replaced by nobody but its owner: refused now, not after the
// whole tune has rendered. The superuser may replace it all the same.
void refuseforeignsticky(const std::string& path, const std::string& current,
                         const struct stat& file) {
    struct stat folder {};
    const uid_t user = ::geteuid();
    if (user == 0 || file.st_uid == user || ::stat(folderof(current).c_str(), &folder) != 0) return;
    if ((folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user)
        refuse("replace output file", path, EPERM);
}

// Where the symbolic link `link` points: a relative target counts from the
// link's folder.
std::string follow(const std::string& path, const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) refuse(cannotwrite, path, errno);
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) refuse(cannotcreate, path, ENOENT);
    if (target[0] == '/') return target;
    const std::size_t slash = link.rfind('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

}  // namespace

std::string folderof(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

destination findoutput(const std::string& path) {
    if (path.empty()) refuse(cannotcreate, path, ENOENT);
    std::string current = path;
    for (int links = 0;;) {
        const int fd = descriptornamed(current);
        if (fd >= 0) return throughdescriptor(path, current, fd);
        struct stat entry {};
        if (::lstat(current.c_str(), &entry) != 0) {
            // Nothing there yet: a new file, if its folder can take one.
            if (errno == ENOENT) return {true, current, newfilemode(), -1};
            refuse(errno == ELOOP ? cannotwrite : cannotcreate, path, errno);
        }
        if (S_ISLNK(entry.st_mode)) {
            // The links of /proc (a process's descriptors, its working
            // folder) lead to the open file itself, whatever their text says.
            if (onprocfs(folderof(current))) return throughspecial(path, current);
            if (++links > maxlinks) refuse(cannotwrite, path, ELOOP);
            current = follow(path, current);
            continue;
        }
        if (S_ISDIR(entry.st_mode)) refuse(cannotwrite, path, EISDIR);
        if (S_ISREG(entry.st_mode)) {
            refuseforeignsticky(path, current, entry);
            return {true, current, entry.st_mode & 0777, -1};
        }
        return throughspecial(path, current);
    }
}

fileidentity identityof(const std::string& path) {
    fileidentity id;
    struct stat entry {};
    if (::stat(folderof(path).c_str(), &entry) == 0) {
        id.folderdevice = entry.st_dev;
        id.folderinode = entry.st_ino;
    }
    id.name = nameof(path);
    if (::stat(path.c_str(), &entry) == 0) {
        id.exists = true;
        id.device = entry.st_dev;
        id.inode = entry.st_ino;
    }
    return id;
}

bool fileidentity::same(const fileidentity& other) const {
    const bool samename = folderdevice == other.folderdevice && folderinode == other.folderinode &&
                          name == other.name;
    const bool samefile = exists && other.exists && device == other.device && inode == other.inode;
    return samename || samefile;
}
