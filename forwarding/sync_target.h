#pragma once

namespace orsel {

// An open file (or folder) of the queue written but not yet synced; synced outside the lock
// of the queue's owner, closed when the last holder lets go.
class SyncTarget {
  public:
    SyncTarget(int fd, bool folder) : m_fd(fd), m_folder(folder) {}
    ~SyncTarget();
    SyncTarget(const SyncTarget&) = delete;
    SyncTarget& operator=(const SyncTarget&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }
    // fdatasync (fsync for a folder): 0, or the errno of the failure.
    [[nodiscard]] int sync() const;

  private:
    int m_fd;
    bool m_folder;
};

}  // namespace orsel
