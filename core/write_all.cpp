/*
 * Collects the non-empty parts into an iovec list and writes them with writev in batches of at
 * most IOV_MAX entries, advancing past whatever each call took until every byte is out or a
 * failure stops it.
 */
#include "core/write_all.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace orsel {

int WriteAll(int fd, std::span<const std::string_view> parts) {
    std::vector<iovec> left;
    left.reserve(parts.size());
    for (const std::string_view part : parts) {
        // Empty parts are left out; a writev of nothing but empty entries returns 0, which the
        // loop would report as EIO.
        if (!part.empty()) left.push_back({const_cast<char*>(part.data()), part.size()});
    }
    std::size_t first = 0;  // the first part not yet written whole
    while (first < left.size()) {
        // Entries beyond IOV_MAX wait for a later pass.
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        // A short write: go on after what was taken.
        auto taken = static_cast<std::size_t>(n);
        // Parts of 3 and 5 bytes with n = 4: the first is finished, the second advanced by one
        // byte.
        while (taken > 0) {
            iovec& part = left[first];
            const std::size_t take = std::min(taken, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + take;
            part.iov_len -= take;
            taken -= take;
            if (part.iov_len == 0) ++first;
        }
    }
    return 0;
}

}  // namespace orsel
