#include "driver/signals.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAVELARK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WAVELARK_ADDRESS_SANITIZER 1
#endif
#ifdef WAVELARK_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The published names live in static storage, so a handler never reads
// memory that the main thread frees; each pointer says whether its name is
// complete. Room for the output and a stem for each of the four channels,
// and a few more.
constexpr int places = 8;
std::array<std::array<char, PATH_MAX>, places> slots{};
std::array<std::atomic<const char*>, places> published{};
static_assert(std::atomic<const char*>::is_always_lock_free,
              "a signal handler may only touch a lock-free atomic");

// The signals whose handler catchsignals installed, and those of them that a
// signalhold holds back: all but the faults a thread causes itself, which
// the kernel delivers at once, held back or not, and then bypassing the
// handler.
sigset_t caught;
sigset_t held;
bool caughtready = false;

void removepublished() {
    for (std::atomic<const char*>& place : published) {
        const char* name = place.exchange(nullptr);
        if (name != nullptr) ::unlink(name);
    }
}

extern "C" void onfatalsignal(int sig, siginfo_t* info, void*) {
    // The kernel sends these to a writer that hit a closed pipe or the file
    // size limit, as if the process had sent them to itself; the write has
    // failed with EPIPE or EFBIG, and the run reports it.
    const bool ownwrite = (sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr &&
                          info->si_code == SI_USER && info->si_pid == ::getpid();
    if (ownwrite) return;
    removepublished();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    // The signal stays blocked until this handler returns; then it arrives
    // again, with its default action.
    ::raise(sig);
}

// Every signal whose default action ends the process. SIGKILL cannot be
// caught: a run killed by it leaves its temporary file behind.
std::array endingsignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool atdefault(int sig) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) return false;
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

}  // namespace

void catchsignals() {
    sigemptyset(&caught);
    auto take = [](int sig) {
        if (atdefault(sig)) sigaddset(&caught, sig);
    };
    for (const int sig : endingsignals) take(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);

    struct sigaction removing {};
    removing.sa_sigaction = onfatalsignal;
    removing.sa_flags = SA_SIGINFO | SA_RESTART;
    // One removal at a time: a second signal waits for the first to end the
    // process.
    removing.sa_mask = caught;
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (sigismember(&caught, sig) == 1) ::sigaction(sig, &removing, nullptr);
    held = caught;
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&held, fault);
    caughtready = true;
}

void removetemporaryaftercrashreport() {
#ifdef WAVELARK_ADDRESS_SANITIZER
    __sanitizer_set_death_callback(removepublished);
#endif
}

int publishtemporary(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int place = 0; place < places; ++place) {
        if (published[place].load() != nullptr) continue;
        std::memcpy(slots[place].data(), name.c_str(), name.size() + 1);
        published[place].store(slots[place].data());
        return place;
    }
    return -1;
}

void withdrawtemporary(int place) {
    if (place >= 0 && place < places) published[place].store(nullptr);
}

signalhold::signalhold() {
    sigemptyset(&previous);
    if (caughtready) ::pthread_sigmask(SIG_BLOCK, &held, &previous);
}

signalhold::~signalhold() {
    if (caughtready) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
