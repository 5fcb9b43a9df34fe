/*
 * Runs a loopback HTTP server on one background thread that holds each request for a fixed delay,
 * then sends the same small page and closes the connection. The constructor opens the listeners
 * and a wake pipe before it starts loop. The destructor writes a byte to the pipe, which makes
 * loop return, and joins the thread before closing the descriptors. A connection first reads until
 * the blank line that ends its headers, then waits until its due time, then is answered and
 * removed. peakResidentMegabytes reads the process's peak resident size from /proc.
 */
#include "common/delay_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace qv::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kPage[] = "<html><head><title>item</title></head><body>price unchanged</body></html>";

// Per-socket state, kept in a map keyed by the descriptor. request gathers the received bytes
// until the header end is found.
struct Connection {
    std::string request;
    bool waiting = false;  // headers read, the answer is due at `due`
    Clock::time_point due;
};

// Opens a non-blocking listener on 127.0.0.1. The zeroed address asks bind for port 0, so the
// kernel picks a free port, which getsockname reads back into port. A failed bind or listen
// throws.
int listenOn(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1024) != 0) {
        throw std::runtime_error("delay server: cannot listen");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// m_listeners and m_ports stay aligned by index, so baseUrls lists the ports in the order they
// were opened.
DelayServer::DelayServer(int ports, std::chrono::milliseconds delay) : m_delay(delay) {
    for (int i = 0; i < ports; ++i) {
        int port = 0;
        m_listeners.push_back(listenOn(port));
        m_ports.push_back(port);
    }
    // The pipe must exist before the thread starts, because loop polls its read end from its first
    // pass.
    if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("delay server: no pipe");
    m_thread = std::thread([this] { loop(); });
}

DelayServer::~DelayServer() {
    const char byte = 0;
    [[maybe_unused]] const auto written = write(m_wakeFds[1], &byte, 1);
    m_thread.join();
    for (const int fd : m_listeners) close(fd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

std::vector<std::string> DelayServer::baseUrls() const {
    std::vector<std::string> urls;
    for (const int port : m_ports) urls.push_back("http://127.0.0.1:" + std::to_string(port));
    return urls;
}

void DelayServer::loop() {
    // Content-Length uses sizeof kPage - 1 so that the array's terminating null is not counted.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
        std::to_string(sizeof kPage - 1) + "\r\nConnection: close\r\n\r\n" + kPage;
    std::map<int, Connection> connections;
    std::vector<pollfd> polled;
    for (;;) {
        // Answers that are due go out first; the next one due bounds the wait.
        const auto now = Clock::now();
        // A timeout of -1 lets poll wait without limit while no connection is waiting. Otherwise
        // it becomes the milliseconds to the earliest due answer, rounded up so poll does not wake
        // just before it: 12.3 ms left waits 13 ms.
        int timeout = -1;
        for (auto it = connections.begin(); it != connections.end();) {
            // A due answer goes out in one send call, and the socket is closed whatever send
            // returned. MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE.
            if (it->second.waiting && it->second.due <= now) {
                [[maybe_unused]] const auto sent =
                    send(it->first, answer.data(), answer.size(), MSG_NOSIGNAL);
                close(it->first);
                ++m_answered;
                it = connections.erase(it);
                continue;
            }
            if (it->second.waiting) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second.due - now).count();
                timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
            }
            ++it;
        }
        // The poll set is rebuilt on every pass: the wake pipe at index 0, then each listener,
        // then only the connections still reading.
        polled.clear();
        polled.push_back({m_wakeFds[0], POLLIN, 0});
        for (const int fd : m_listeners) polled.push_back({fd, POLLIN, 0});
        for (const auto& [fd, connection] : connections) {
            if (!connection.waiting) polled.push_back({fd, POLLIN, 0});
        }
        // A failed poll, such as one cut short by a signal, just starts the next pass.
        if (poll(polled.data(), polled.size(), timeout) < 0) continue;
        if (polled[0].revents != 0) return;
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            const int fd = polled[i].fd;
            // Indices 1 through m_listeners.size() are the listeners, by the order the set was
            // built. accept4 repeats until it fails, which on a non-blocking listener happens once
            // no client is pending.
            if (i <= m_listeners.size()) {
                for (int client;
                     (client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    // operator[] inserts a default Connection: still reading, with an empty
                    // request.
                    connections[client];
                }
                continue;
            }
            Connection& connection = connections[fd];
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // Zero means the peer closed and a negative value means an error. Either way the
            // connection is dropped without an answer.
            if (got <= 0) {
                close(fd);
                connections.erase(fd);
                continue;
            }
            connection.request.append(buffer, static_cast<std::size_t>(got));
            // The search covers the whole request so far, so a header end split across two recv
            // calls is still found.
            if (connection.request.find("\r\n\r\n") != std::string::npos) {
                connection.waiting = true;
                // The delay counts from the moment the headers are complete, not from accept.
                connection.due = Clock::now() + m_delay;
            }
        }
    }
}

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is given in kB, so 204800 becomes 200.0 MB; stod skips the spaces after the
        // prefix. Without the line the result is 0.
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

}  // namespace qv::bench
