#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

// A program started by a test and ended by its pid when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    // Starts `argv[0]` (looked up in PATH) with its output sent to `logFile` (or discarded).
    ChildProcess(const std::vector<std::string>& argv, const std::string& logFile = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    void stop();

private:
    pid_t m_pid = -1;
};

// Runs a command to its end; true when it exits with 0.
bool runCommand(const std::vector<std::string>& argv, const std::string& logFile = {});

// `count` different TCP ports on 127.0.0.1 that nobody listens on at the moment of asking.
std::vector<int> freeTcpPorts(std::size_t count);

// True once something accepts connections on every one of `ports` on 127.0.0.1; false when the
// limit passes or `server` ends first (a port taken meanwhile, say), so the caller can try anew.
bool waitForTcpPorts(ChildProcess& server, const std::vector<int>& ports, std::chrono::milliseconds limit);

}  // namespace qv::test
