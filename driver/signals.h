// What becomes of the temporary file when the process ends without
// unwinding to main: by a signal, or after a sanitizer's crash report.
#pragma once

#include <signal.h>

#include <string>

// Sets how the run answers signals. Every signal whose default action ends
// the process first removes the published temporary file, then ends the
// process by that same signal. A broken pipe or a file size limit met by one
// of the run's own writes only makes that write fail, so that it is reported
// as a write error like any other. A signal the caller ignores stays
// ignored, and one that something else already handles (a sanitizer's
// crash report) is left to it.
void catchsignals();

// Removes the published temporary file when a sanitizer ends the run: it
// reports a fault from its own signal handlers and then ends the process
// without running any of the run's. Does nothing in other builds.
void removetemporaryaftercrashreport();

// Adds `name` to the files that a fatal signal or a crash report removes,
// once the name is complete; a run publishes one temporary file for its
// output and one for each stem. Hold the signals (signalhold) while the file
// is created and published, so that none can end the run between the two.
// Returns the name's place, for withdrawtemporary, or -1 when the name is
// too long to keep or every place is taken.
int publishtemporary(const std::string& name);

// The name at `place` (from publishtemporary) is no longer removed on a
// signal or a crash report; -1 does nothing.
void withdrawtemporary(int place);

// Holds back, in the calling thread and while it lives, the signals that
// catchsignals handles, so that one arriving meanwhile takes effect only
// afterwards. A thread started meanwhile holds them back for good: signals
// are then handled by the main thread alone, never while it changes what is
// published.
class signalhold {
public:
    signalhold();
    ~signalhold();
    signalhold(const signalhold&) = delete;
    signalhold& operator=(const signalhold&) = delete;

private:
    sigset_t previous;
};
