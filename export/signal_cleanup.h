#pragma once

namespace orsel {

// Named temporary files that an interruption must not leave behind. While a path is held,
// SIGINT, SIGTERM, SIGHUP or SIGQUIT removes it before the signal takes its course (the disposition
// the process had before; a signal the process ignores stays ignored). The handlers are
// installed with the first hold.
class SignalCleanup {
  public:
    // Holds `path` (copied); the slot to release, or -1 when every slot is taken (the file is
    // then removed only on the ordinary paths).
    [[nodiscard]] static int hold(const char* path);
    static void release(int slot);
};

}  // namespace orsel
