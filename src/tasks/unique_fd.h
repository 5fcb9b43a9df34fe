#pragma once

namespace qv {

// Owns a POSIX file descriptor and closes it once, on every way out; -1 holds none. A move hands
// the descriptor over, so it is never closed twice.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the descriptor held, unless it is `fd` itself, and holds `fd`.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

}  // namespace qv
