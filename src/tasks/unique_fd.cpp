#include "tasks/unique_fd.h"

#include <utility>

#include <unistd.h>

namespace qv {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
}

int UniqueFd::release() { return std::exchange(m_fd, -1); }

void UniqueFd::reset(int fd) {
    const int old = std::exchange(m_fd, fd);
    // close is not retried after EINTR: on Linux the descriptor is gone either way.
    if (old >= 0 && old != fd) ::close(old);
}

}  // namespace qv
