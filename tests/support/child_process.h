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

// A TCP port on 127.0.0.1 that nobody listens on at the moment of asking.
int freeTcpPort();

// True once something accepts connections on 127.0.0.1:port.
bool waitForTcpPort(int port, std::chrono::milliseconds limit);

}  // namespace qv::test
