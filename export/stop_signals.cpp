/*
 * Works out once which stop signals the process watches, then blocks them or turns them into a
 * readable descriptor.
 */
#include "export/stop_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orsel {

namespace {

sigset_t ReadWatched() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kStopSignals) {
        struct sigaction current {};
        const bool ignored =
            ::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        if (s == SIGTERM || !ignored) sigaddset(&set, s);
    }
    return set;
}

}  // namespace

const sigset_t& WatchedStopSignals() {
    // Read at the first call only; later changes of disposition leave the set as it was.
    static const sigset_t watched = ReadWatched();
    return watched;
}

void BlockStopSignals() {
    ::pthread_sigmask(SIG_BLOCK, &WatchedStopSignals(), nullptr);
}

void UnblockStopSignals() {
    ::pthread_sigmask(SIG_UNBLOCK, &WatchedStopSignals(), nullptr);
}

int OpenStopSignalFd() {
    BlockStopSignals();
    // The signals are blocked first, so they wait for the descriptor instead of being delivered to
    // the thread.
    return ::signalfd(-1, &WatchedStopSignals(), SFD_CLOEXEC | SFD_NONBLOCK);
}

bool DrainStopSignalFd(int fd) {
    bool any = false;
    signalfd_siginfo info;
    // The descriptor is non-blocking, so the loop ends at the first failed or short read once
    // nothing is left.
    while (fd >= 0 && ::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        any = true;
    return any;
}

}  // namespace orsel
