/*
 * Syncs the held descriptor (fsync for a folder, fdatasync for a file) and closes it when
 * destroyed.
 */
#include "forwarding/sync_target.h"

#include <unistd.h>

#include <cerrno>

namespace orsel {

SyncTarget::~SyncTarget() {
    ::close(m_fd);
}

int SyncTarget::sync() const {
    const int result = m_folder ? ::fsync(m_fd) : ::fdatasync(m_fd);
    return result == 0 ? 0 : errno;
}

}  // namespace orsel
