// The descriptors a run starts with: the three standard streams, and any
// other the caller handed over open.
#pragma once

#include <cstddef>
#include <ostream>

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null on any that
// is closed, so that no file the run opens later takes a standard stream's
// number; notes which were closed and which other descriptors the caller
// left open. Called first thing in main, before anything else is opened.
void takestandardstreams();

// True when the standard descriptor `fd` (0, 1 or 2) was closed when the
// run started: it now holds /dev/null, and nothing the run writes there
// reaches anyone.
bool closedatstart(int fd);

// True when descriptor `fd` was open when the run started and is none that
// takestandardstreams had to fill in: the caller's, not one the run opened.
// False for every descriptor when takestandardstreams was not called.
bool handedover(int fd);

// Writes all `size` bytes of `data` to `fd`. A descriptor the caller made
// non-blocking that is full (a pipe whose reader is slower) is waited on
// until it takes more, as a blocking one would be. 0, or the errno of the
// failure.
int writefully(int fd, const void* data, std::size_t size);

// Whether a report written on standard output through `out`, flushed, with
// errno cleared before it was written, reached it. When it did not (a full
// disk, a reader that quit, standard output closed when the run started),
// says so on standard error: a report that reached nobody is a failure.
bool reportreached(std::ostream& out);
