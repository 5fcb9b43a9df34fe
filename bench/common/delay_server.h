#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv::bench {

// A loopback HTTP server on `ports` ports of 127.0.0.1 that answers every request with a small
// page after `delay`, the way a distant site keeps a client waiting. One thread, poll(), no limit
// on connections; each answer closes its connection.
class DelayServer {
public:
    DelayServer(int ports, std::chrono::milliseconds delay);
    ~DelayServer();
    DelayServer(const DelayServer&) = delete;
    DelayServer& operator=(const DelayServer&) = delete;

    // "http://127.0.0.1:<port>" of each port.
    std::vector<std::string> baseUrls() const;
    long long answered() const { return m_answered.load(); }

private:
    void loop();

    std::chrono::milliseconds m_delay;
    std::vector<int> m_listeners;
    std::vector<int> m_ports;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<long long> m_answered{0};
    std::thread m_thread;
};

// The peak resident memory of this process so far, in MB.
double peakResidentMegabytes();

}  // namespace qv::bench
