#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// What the scripted server does with one request: stay silent for a while, send exact bytes, then
// keep the connection open for a while before closing it.
struct ScriptedReply {
    std::string bytes;
    std::chrono::milliseconds silenceBefore{0};
    std::chrono::milliseconds holdOpen{0};
    // When set, the bytes go out one at a time with this pause after each.
    std::chrono::milliseconds pauseBetweenBytes{0};
    // When not empty, sent again and again after `bytes` until the client goes away (an endless body).
    std::string repeatForever{};
};

// Builds "HTTP/1.1 <statusLine>\r\n<headers>Content-Length: n\r\n\r\n<body>".
ScriptedReply httpReply(const std::string& statusLine, const std::string& headerLines,
                        const std::string& body);

// A socket server on 127.0.0.1 (a port of the system's choosing) that answers every request with
// the reply routed to its target, byte for byte, and records the bytes of every request it read.
class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return m_port; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    // Target is the request target as sent ("/a?b=1"); a target without a route of its own falls
    // back to its path without the query, then to the default reply (404).
    void route(const std::string& target, ScriptedReply reply);
    void setDefault(ScriptedReply reply);

    std::vector<std::string> requests() const;  // raw request bytes, in arrival order
    std::string lastRequest() const;
    int connectionCount() const { return m_connections.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    ScriptedReply replyFor(const std::string& request) const;
    bool waitStopped(std::chrono::milliseconds duration) const;

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::map<std::string, ScriptedReply> m_routes;
    ScriptedReply m_default;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

}  // namespace qv::test
