#pragma once

#include <signal.h>

namespace orsel {

// The signals that ask a run to end: Ctrl-C, a service manager's stop, a closed terminal,
// Ctrl-\.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How the programs take the stop signals, in one place. main() calls BlockStopSignals()
// before anything starts a thread, so every thread (ours and those libraries start: libcurl's
// resolver, libmosquitto's network loop, Qt's) inherits a mask that blocks them, and the
// main loop alone takes them, from a signalfd. A signal the process started with ignored
// (SIG_IGN: SIGINT and SIGQUIT of a script's background job, SIGHUP under nohup) stays
// ignored: it is neither blocked nor watched. SIGTERM is always watched.
//
// The watched signals (the dispositions are read at the first call, which main() makes).
[[nodiscard]] const sigset_t& WatchedStopSignals();
// Blocks the watched signals in the calling thread and the threads it starts from now on.
void BlockStopSignals();
// Lets the calling thread take the watched signals by their dispositions again (the default
// action, or the handlers of SignalCleanup), the other threads keeping them blocked: for a
// thread that works without a loop that watches them, such as decoding files.
void UnblockStopSignals();
// A signalfd (non-blocking, close-on-exec) for the watched signals, after blocking them in
// the calling thread; -1 when none could be made.
[[nodiscard]] int OpenStopSignalFd();
// Reads what arrived on such a descriptor; true when at least one signal did.
[[nodiscard]] bool DrainStopSignalFd(int fd);

}  // namespace orsel
