#include "support/http_handler_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace qv::test {
namespace {

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string HttpExchange::header(const std::string& name) const {
    const std::string wanted = lowered(name) + ":";
    std::size_t pos = 0;
    while (pos < headers.size()) {
        std::size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(pos, end - pos);
        if (lowered(line).starts_with(wanted)) return trimmed(line.substr(wanted.size()));
        pos = end + 2;
    }
    return {};
}

std::string HttpExchange::path() const { return target.substr(0, target.find('?')); }

HttpHandlerServer::HttpHandlerServer(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 128) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("handler server cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HttpHandlerServer::~HttpHandlerServer() {
    m_stop = true;
    m_acceptor.join();
    for (std::thread& worker : m_workers) worker.join();
    close(m_listenFd);
}

std::string HttpHandlerServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<HttpExchange> HttpHandlerServer::exchanges() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::size_t HttpHandlerServer::count() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges.size();
}

bool HttpHandlerServer::waitForCount(std::size_t wanted, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count() < wanted) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void HttpHandlerServer::acceptLoop() {
    while (!m_stop) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpHandlerServer::serve(int fd) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    bool continued = false;
    char buffer[8192];
    while (!m_stop) {
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + wanted) break;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lowered(received.substr(0, headEnd + 2));
            const std::size_t at = head.find("\r\ncontent-length:");
            if (at != std::string::npos) wanted = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            if (!continued && head.find("\r\nexpect: 100-continue") != std::string::npos) {
                continued = sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
    }
    if (headEnd == std::string::npos || received.size() < headEnd + 4 + wanted) {
        close(fd);
        return;
    }
    HttpExchange exchange;
    const std::size_t lineEnd = received.find("\r\n");
    const std::string line = received.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    exchange.method = line.substr(0, first);
    exchange.target = line.substr(first + 1, second - first - 1);
    exchange.headers = received.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    exchange.body = received.substr(headEnd + 4, wanted);

    const HttpAnswer answer = m_handler(exchange);
    {
        std::lock_guard lock(m_mutex);
        m_exchanges.push_back(exchange);
    }
    if (answer.never) {
        // Until the client closes or the server ends.
        while (!m_stop) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 20) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        }
    } else {
        sendAll(fd, "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason +
                        "\r\nContent-Type: " + answer.contentType + "\r\n" + answer.extraHeaders +
                        "Content-Length: " + std::to_string(answer.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + answer.body);
    }
    close(fd);
}

}  // namespace qv::test
