#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/fetch_failure.h"

namespace qv {

// An open session, connection or request of an HttpPlatform. Each platform derives its own kinds;
// the engine only passes them back and closes them.
class HttpHandle {
public:
    virtual ~HttpHandle() = default;
};

// The parts of an address that the engine keeps: UTF-8 host, the port (80/443 when the address
// names none), the scheme, and the object name (path followed by query and fragment, "/" for an
// empty path).
struct UrlParts {
    std::string host;
    int port = 0;
    bool https = false;
    std::string objectName;
};

enum class ProxyAccess { Direct, Named };
enum class AuthTarget { Server, Proxy };
enum class RequestFeature { DisableCookies, DisableRedirects };

struct RequestTimeouts {
    int resolveMs = 30000;
    int connectMs = 30000;
    int sendMs = 30000;
    int receiveMs = 30000;
};

// Bounds of one whole exchange, beside the limit of each single wait.
struct RequestLimits {
    int wholeMs = 120000;                           // from the start to the last byte of the body
    std::size_t bodyBytes = std::size_t{64} << 20;  // the longest body taken
};

// One synchronous HTTP exchange, step by step, in the order the engine drives it: check, crack the
// address, open a session (proxy), connect, open a request, configure it, send, receive the
// response, read the body in pieces, query the raw response headers, close every handle.
//
// Texts handed in are the platform's own form: the address, host and object name in UTF-8;
// header lines as bytes. A null handle or false means the step failed. closeHandle accepts the
// null handle and does nothing with it.
//
// Only the engine (fetchPage) calls these steps. Each one stays, even where the libcurl platform
// has nothing to do for it (a session, the cookie option), because each has its own failure text
// and the engine's tests (tests/web) drive every one of them over a recording platform.
class HttpPlatform {
public:
    virtual ~HttpPlatform() = default;

    virtual bool checkPlatform() = 0;
    virtual std::optional<UrlParts> crackUrl(std::string_view url) = 0;
    // `proxyName` is a proxy list: "host:port" for every scheme, "http=host:port" for one.
    virtual HttpHandle* openSession(ProxyAccess access, std::string_view proxyName) = 0;
    virtual HttpHandle* connect(HttpHandle* session, std::string_view host, int port) = 0;
    virtual HttpHandle* openRequest(HttpHandle* connection, std::string_view verb,
                                    std::string_view objectName, bool secure) = 0;
    virtual bool setTimeouts(HttpHandle* request, const RequestTimeouts& timeouts) = 0;
    // A platform that cannot hold a transfer to these bounds as it runs may leave them to the
    // engine, which ends the fetch at the read that passes the body limit.
    virtual void setLimits(HttpHandle* /*request*/, const RequestLimits& /*limits*/) {}
    // Basic credentials.
    virtual bool setCredentials(HttpHandle* request, AuthTarget target, std::string_view userName,
                                std::string_view password) = 0;
    virtual bool setFeature(HttpHandle* request, RequestFeature feature) = 0;
    // A block of lines ended by CR LF; each line adds a header or replaces the platform's own.
    virtual bool addRequestHeaders(HttpHandle* request, std::string_view headerBlock) = 0;
    virtual bool sendRequest(HttpHandle* request, std::string_view data) = 0;
    virtual bool receiveResponse(HttpHandle* request) = 0;
    // Bytes ready to read; nullopt when the query itself fails.
    virtual std::optional<std::size_t> queryDataAvailable(HttpHandle* request) = 0;
    // Reads up to `size` bytes and appends them to `body`; false when the read fails.
    virtual bool readData(HttpHandle* request, std::size_t size, std::string& body,
                          std::size_t& bytesRead) = 0;
    // The final response's header block: status line first, lines ended by CR LF, an empty line last.
    virtual std::optional<std::string> queryRawHeaders(HttpHandle* request) = 0;
    // The address the last response came from when redirects were followed to reach it (UTF-8, as
    // the platform sends it); nullopt when none was followed or the platform cannot tell.
    virtual std::optional<std::string> queryRedirectedUrl(HttpHandle* /*request*/) { return std::nullopt; }
    virtual void closeHandle(HttpHandle* handle) = 0;
    // Why the last step that failed on `request` failed (null for the steps before a request
    // exists), as far as the platform knows.
    virtual PlatformFailure lastFailure(HttpHandle* /*request*/) const { return {}; }
};

}  // namespace qv
