#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// One request as the handler server read it.
struct HttpExchange {
    std::string method;
    std::string target;   // "/robot/send?access_token=T"
    std::string headers;  // the header lines after the request line, CR LF each
    std::string body;

    // The value of the first header of that name (ASCII case ignored), blanks trimmed; empty if none.
    std::string header(const std::string& name) const;
    std::string path() const;  // the target without its query
};

// What the handler answers.
struct HttpAnswer {
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::string extraHeaders;  // whole lines, CR LF each
    // No answer at all: the connection stays open until the client gives up or the server ends.
    bool never = false;
};

// An HTTP/1.1 server on 127.0.0.1 (a port of the system's choosing) that hands each request to a
// handler, one connection a request, and keeps every request it read. For services whose answer
// depends on what arrives: the push services' bots.
class HttpHandlerServer {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;

    explicit HttpHandlerServer(Handler handler);
    ~HttpHandlerServer();
    HttpHandlerServer(const HttpHandlerServer&) = delete;
    HttpHandlerServer& operator=(const HttpHandlerServer&) = delete;

    int port() const { return m_port; }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    std::vector<HttpExchange> exchanges() const;
    std::size_t count() const;
    // True once `count` requests have been answered (or refused an answer); false when `limit` passes.
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void acceptLoop();
    void serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HttpExchange> m_exchanges;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

}  // namespace qv::test
