#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace qv::test {
namespace {

// Content-Length of a request head, 0 when absent.
std::size_t contentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

ScriptedReply httpReply(const std::string& statusLine, const std::string& headerLines,
                        const std::string& body) {
    ScriptedReply reply;
    reply.bytes = "HTTP/1.1 " + statusLine + "\r\n" + headerLines +
                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return reply;
}

ScriptedServer::ScriptedServer() : m_default(httpReply("404 Not Found", "", "no route")) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 64) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("scripted server cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    m_stop = true;
    m_acceptor.join();
    for (std::thread& worker : m_workers) worker.join();
    close(m_listenFd);
}

std::string ScriptedServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void ScriptedServer::route(const std::string& target, ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_routes[target] = std::move(reply);
}

void ScriptedServer::setDefault(ScriptedReply reply) {
    std::lock_guard lock(m_mutex);
    m_default = std::move(reply);
}

std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string ScriptedServer::lastRequest() const {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? std::string() : m_requests.back();
}

bool ScriptedServer::waitStopped(std::chrono::milliseconds duration) const {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_stop) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_stop;
}

void ScriptedServer::acceptLoop() {
    while (!m_stop) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

ScriptedReply ScriptedServer::replyFor(const std::string& request) const {
    const std::size_t targetBegin = request.find(' ');
    const std::size_t targetEnd = request.find(' ', targetBegin + 1);
    std::string target;
    if (targetBegin != std::string::npos && targetEnd != std::string::npos) {
        target = request.substr(targetBegin + 1, targetEnd - targetBegin - 1);
    }
    // A request through a proxy names the whole address.
    if (target.starts_with("http://")) {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    std::lock_guard lock(m_mutex);
    if (auto it = m_routes.find(target); it != m_routes.end()) return it->second;
    if (auto it = m_routes.find(target.substr(0, target.find('?'))); it != m_routes.end()) return it->second;
    return m_default;
}

void ScriptedServer::serve(int fd) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[8192];
    // Read the head and the body that its Content-Length announces.
    while (!m_stop) {
        if (headEnd != std::string::npos &&
            received.size() >= headEnd + 4 + contentLength(received.substr(0, headEnd))) {
            break;
        }
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) headEnd = received.find("\r\n\r\n");
    }
    if (!received.empty()) {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(received);
        }
        const ScriptedReply reply = replyFor(received);
        if (!waitStopped(reply.silenceBefore)) {
            const bool trickle = reply.pauseBetweenBytes.count() > 0;
            // False when the client went away or the server stops.
            const auto sendAll = [&](const std::string& bytes) {
                std::size_t sent = 0;
                while (sent < bytes.size()) {
                    const std::size_t chunk = trickle ? 1 : bytes.size() - sent;
                    const ssize_t n = send(fd, bytes.data() + sent, chunk, MSG_NOSIGNAL);
                    if (n <= 0 || m_stop) return false;
                    sent += static_cast<std::size_t>(n);
                    if (trickle && waitStopped(reply.pauseBetweenBytes)) return false;
                }
                return true;
            };
            bool open = sendAll(reply.bytes);
            while (open && !reply.repeatForever.empty()) open = sendAll(reply.repeatForever);
            if (open) waitStopped(reply.holdOpen);
        }
    }
    close(fd);
}

}  // namespace qv::test
