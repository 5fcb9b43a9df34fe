// The descriptor holder closes each descriptor exactly once, whichever way it is handed on.
#include <gtest/gtest.h>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "tasks/unique_fd.h"

namespace qv {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Both ends of a fresh pipe, each held on its own.
struct Pipe {
    Pipe() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read = ends[0];
        write = ends[1];
    }
    int read = -1;
    int write = -1;
};

TEST(UniqueFd, ClosesWhatItHoldsWhenItGoes) {
    const Pipe pipe;
    {
        const UniqueFd held(pipe.read);
        EXPECT_TRUE(held);
        EXPECT_TRUE(isOpen(pipe.read));
    }
    EXPECT_FALSE(isOpen(pipe.read));
    ::close(pipe.write);
}

TEST(UniqueFd, AMoveHandsTheDescriptorOver) {
    const Pipe pipe;
    UniqueFd first(pipe.read);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), pipe.read);
    // The holder it is moved into closes what that one held before.
    UniqueFd third(pipe.write);
    third = std::move(second);
    EXPECT_FALSE(isOpen(pipe.write));
    EXPECT_EQ(third.get(), pipe.read);
    EXPECT_TRUE(isOpen(pipe.read));
    UniqueFd& same = third;
    third = std::move(same);  // onto itself: still held
    EXPECT_TRUE(isOpen(pipe.read));
    third.reset();
    EXPECT_FALSE(isOpen(pipe.read));
}

TEST(UniqueFd, ReleaseGivesUpWithoutClosing) {
    const Pipe pipe;
    UniqueFd held(pipe.read);
    held.reset(pipe.read);  // the same descriptor again: kept open
    EXPECT_TRUE(isOpen(pipe.read));
    EXPECT_EQ(held.release(), pipe.read);
    EXPECT_FALSE(held);
    EXPECT_TRUE(isOpen(pipe.read));
    ::close(pipe.read);
    ::close(pipe.write);
}

}  // namespace
}  // namespace qv
