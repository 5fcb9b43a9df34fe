#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_platform.h"

namespace qv {

// HttpPlatform on libcurl. Every request gets its own easy handle and its own connection; the only
// thing kept between requests (per thread) is the parsed certificate trust store, so a fresh
// connection does not re-read the CA bundle.
class CurlHttpPlatform final : public HttpPlatform {
public:
    struct Options {
        // When set and it turns true, a transfer under way ends within a fraction of a second.
        const std::atomic<bool>* abort = nullptr;
        // Trust anchors to verify servers against; empty means the system store, as the program
        // leaves it. The tests and benchmarks trust their own CA through it.
        std::string caFile;
        // "host:port:address" entries that replace name resolution (loopback tests of names).
        std::vector<std::string> resolve;
    };

    CurlHttpPlatform();
    explicit CurlHttpPlatform(Options options);

    bool checkPlatform() override;
    std::optional<UrlParts> crackUrl(std::string_view url) override;
    HttpHandle* openSession(ProxyAccess access, std::string_view proxyName) override;
    HttpHandle* connect(HttpHandle* session, std::string_view host, int port) override;
    HttpHandle* openRequest(HttpHandle* connection, std::string_view verb, std::string_view objectName,
                            bool secure) override;
    bool setTimeouts(HttpHandle* request, const RequestTimeouts& timeouts) override;
    void setLimits(HttpHandle* request, const RequestLimits& limits) override;
    bool setCredentials(HttpHandle* request, AuthTarget target, std::string_view userName,
                        std::string_view password) override;
    bool setFeature(HttpHandle* request, RequestFeature feature) override;
    bool addRequestHeaders(HttpHandle* request, std::string_view headerBlock) override;
    bool sendRequest(HttpHandle* request, std::string_view data) override;
    bool receiveResponse(HttpHandle* request) override;
    std::optional<std::size_t> queryDataAvailable(HttpHandle* request) override;
    bool readData(HttpHandle* request, std::size_t size, std::string& body, std::size_t& bytesRead) override;
    std::optional<std::string> queryRawHeaders(HttpHandle* request) override;
    std::optional<std::string> queryRedirectedUrl(HttpHandle* request) override;
    void closeHandle(HttpHandle* handle) override;
    PlatformFailure lastFailure(HttpHandle* request) const override;

private:
    Options m_options;
};

}  // namespace qv
