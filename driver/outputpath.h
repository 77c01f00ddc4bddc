// Where an output path leads, found before the first frame is rendered.
#pragma once

#include <sys/types.h>

#include <string>

struct destination {
    // True for a regular file, or for nothing yet: a complete new file is
    // renamed over `target`. False for anything else (a FIFO, a device, a
    // descriptor the caller handed over), which is written through `target`
    // once the data is complete.
    bool replace = true;
    // The path to rename over or to open, with every symbolic link of its
    // last part followed; the folders on the way stay as given.
    std::string target;
    // replace: the permission bits the new file gets; never setuid, setgid
    // or sticky.
    mode_t mode = 0;
    // The caller's descriptor that `target` names (as /dev/stdout does), or -1.
    int descriptor = -1;
};

// Follows the output path `path` through its symbolic links, relative ones
// from the folder of the link, to what a run writes. Throws outputfailure
// for a path that no run could write: an empty or over-long name, a folder,
// a loop of links, a part of the path that is missing or no folder, or a
// descriptor that is closed, was closed when the run started, is open for
// reading only, or is one the run opened itself. Whether the folder of a
// new file can take it is for the caller to find out, by creating one.
destination findoutput(const std::string& path);

// The folder of `path`, "." for a bare name.
std::string folderof(const std::string& path);

// What a path leads to, to tell two names of one file apart from two files:
// the folder its last name is in (by identity, whatever the folder's
// spelling) and that name, and the file found there, if any.
struct fileidentity {
    dev_t folderdevice = 0;
    ino_t folderinode = 0;
    std::string name;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    // One name in one folder, or one file by two names (links of either kind).
    bool same(const fileidentity& other) const;
};

// The identity of `path`; its last part as given, not followed.
fileidentity identityof(const std::string& path);
