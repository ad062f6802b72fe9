/*
 * Keeps the paths a stop signal must remove in sixteen fixed slots: hold() claims a free slot by
 * compare-and-swap and copies the path in, and release() clears it. The handler unlinks every slot
 * marked ready, then hands the signal on to the disposition it replaced.
 */
#include "export/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "export/stop_signals.h"

namespace orsel {

namespace {

constexpr int kSlots = 16;

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};  // path holds a complete name
    char path[PATH_MAX];
};
Slot g_slots[kSlots];
struct sigaction g_previous[std::size(kStopSignals)];

void RemoveHeldFiles(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.ready.load()) ::unlink(slot.path);
    }
    // The old disposition is put back and the signal raised again. The signal stays blocked while
    // the handler runs, so the raised signal takes effect only once the handler returns.
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (kStopSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

void InstallHandlers() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;
        g_previous[i] = current;
        struct sigaction handler {};
        handler.sa_handler = RemoveHeldFiles;
        sigemptyset(&handler.sa_mask);
        for (const int s : kStopSignals) sigaddset(&handler.sa_mask, s);
        ::sigaction(kStopSignals[i], &handler, nullptr);
    }
}

}  // namespace

int SignalCleanup::hold(const char* path) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    if (std::strlen(path) >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
            std::strcpy(g_slots[i].path, path);
            // Ready is set only after the copy is complete, so the handler never unlinks a
            // half-written path.
            g_slots[i].ready.store(true);
            return i;
        }
    }
    return -1;
}

void SignalCleanup::release(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    // Ready is cleared before taken, so the handler stops using the path before another hold() can
    // claim the slot and overwrite it.
    g_slots[slot].ready.store(false);
    g_slots[slot].taken.store(false);
}

}  // namespace orsel
