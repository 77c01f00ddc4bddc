// The descriptors a run starts with: the three standard streams, and any
// other the caller handed over open.
#pragma once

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
