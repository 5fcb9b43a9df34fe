#include "web/curl_http_platform.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "web/curl_transfer.h"
#include "web/host_names.h"
#include "web/http_url.h"

namespace qv {
namespace {

struct Session final : HttpHandle {
    ProxyAccess access = ProxyAccess::Direct;
    std::string proxyName;
};

struct Connection final : HttpHandle {
    const Session* session = nullptr;
    std::string host;
    int port = 0;
};

// The exchange runs whole when it is sent; the reads then step through the body it received.
struct Request final : HttpHandle {
    std::unique_ptr<CurlTransfer> transfer;
    std::string verb;
    TransferOutcome outcome = TransferOutcome::NotSent;
    std::size_t readPos = 0;  // in the transfer's body
    bool breakReported = false;
};

Request* asRequest(HttpHandle* handle) { return dynamic_cast<Request*>(handle); }

}  // namespace

CurlHttpPlatform::CurlHttpPlatform() : CurlHttpPlatform(Options{}) {}

CurlHttpPlatform::CurlHttpPlatform(Options options) : m_options(std::move(options)) {}

bool CurlHttpPlatform::checkPlatform() { return CurlTransfer::tlsAvailable(); }

std::optional<UrlParts> CurlHttpPlatform::crackUrl(std::string_view url) { return crackHttpUrl(url); }

HttpHandle* CurlHttpPlatform::openSession(ProxyAccess access, std::string_view proxyName) {
    auto session = std::make_unique<Session>();
    session->access = access;
    session->proxyName = proxyName;
    return session.release();
}

HttpHandle* CurlHttpPlatform::connect(HttpHandle* sessionHandle, std::string_view host, int port) {
    auto* session = dynamic_cast<Session*>(sessionHandle);
    if (session == nullptr || host.empty() || port < 1 || port > 65535) return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->session = session;
    connection->host = host;
    connection->port = port;
    return connection.release();
}

HttpHandle* CurlHttpPlatform::openRequest(HttpHandle* connectionHandle, std::string_view verb,
                                          std::string_view objectName, bool secure) {
    auto* connection = dynamic_cast<Connection*>(connectionHandle);
    if (connection == nullptr || verb.empty()) return nullptr;
    const std::optional<std::string> host = asciiHostName(connection->host);
    if (!host) return nullptr;

    const std::string_view scheme = secure ? "https" : "http";
    CurlTransfer::Setup setup;
    setup.url = std::string(scheme) + "://";
    const bool literalV6 = host->find(':') != std::string::npos && !host->starts_with('[');
    setup.url += literalV6 ? "[" + *host + "]" : *host;
    setup.url += ':' + std::to_string(connection->port);
    std::string object = objectName.starts_with('/') ? "" : "/";
    object += objectName;
    setup.url += percentEncodeObjectName(object);
    // Direct unless the session names a proxy for this scheme.
    if (connection->session->access == ProxyAccess::Named) {
        setup.proxy = proxyForScheme(connection->session->proxyName, scheme);
    }
    setup.caFile = m_options.caFile;
    setup.resolve = m_options.resolve;
    setup.abort = m_options.abort;

    auto request = std::make_unique<Request>();
    request->transfer = CurlTransfer::open(setup);
    if (!request->transfer) return nullptr;
    request->verb = verb;
    return request.release();
}

bool CurlHttpPlatform::setTimeouts(HttpHandle* handle, const RequestTimeouts& timeouts) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    request->transfer->setTimeouts(timeouts);
    return true;
}

void CurlHttpPlatform::setLimits(HttpHandle* handle, const RequestLimits& limits) {
    if (Request* request = asRequest(handle)) request->transfer->setLimits(limits);
}

bool CurlHttpPlatform::setCredentials(HttpHandle* handle, AuthTarget target, std::string_view userName,
                                      std::string_view password) {
    Request* request = asRequest(handle);
    return request != nullptr && request->transfer->setBasicCredentials(target, userName, password);
}

bool CurlHttpPlatform::setFeature(HttpHandle* handle, RequestFeature feature) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    switch (feature) {
        case RequestFeature::DisableCookies:
            // libcurl's cookie engine is never switched on for our transfers.
            return true;
        case RequestFeature::DisableRedirects:
            return request->transfer->disableRedirects();
    }
    return false;
}

bool CurlHttpPlatform::addRequestHeaders(HttpHandle* handle, std::string_view block) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find("\r\n", pos);
        if (end == std::string_view::npos) end = block.size();
        std::string line;
        for (char c : block.substr(pos, end - pos)) {
            if (c != '\r' && c != '\n') line += c;  // a stray line break would split the header
        }
        pos = end + 2;
        if (line.empty()) continue;
        if (!request->transfer->addHeaderLine(line)) return false;
    }
    return true;
}

bool CurlHttpPlatform::sendRequest(HttpHandle* handle, std::string_view data) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    request->outcome = request->transfer->perform(request->verb, data);
    return request->outcome != TransferOutcome::SendFailed;
}

bool CurlHttpPlatform::receiveResponse(HttpHandle* handle) {
    Request* request = asRequest(handle);
    return request != nullptr &&
           (request->outcome == TransferOutcome::Complete || request->outcome == TransferOutcome::BodyBroken);
}

std::optional<std::size_t> CurlHttpPlatform::queryDataAvailable(HttpHandle* handle) {
    Request* request = asRequest(handle);
    if (request == nullptr || !receiveResponse(handle)) return std::nullopt;
    const std::size_t remaining = request->transfer->body().size() - request->readPos;
    if (remaining > 0) return remaining;
    // The break shows at the next read, as a failed read.
    if (request->outcome == TransferOutcome::BodyBroken && !request->breakReported) return 1;
    return 0;
}

bool CurlHttpPlatform::readData(HttpHandle* handle, std::size_t size, std::string& body,
                                std::size_t& bytesRead) {
    bytesRead = 0;
    Request* request = asRequest(handle);
    if (request == nullptr || !receiveResponse(handle)) return false;
    std::string& received = request->transfer->body();
    const std::size_t remaining = received.size() - request->readPos;
    if (remaining == 0) {
        if (request->outcome == TransferOutcome::BodyBroken) {
            request->breakReported = true;
            return false;
        }
        return true;
    }
    bytesRead = std::min(size, remaining);
    if (body.empty() && request->readPos == 0 && bytesRead == received.size()) {
        body.swap(received);  // the whole body at once: hand the buffer over
    } else {
        body.append(received, request->readPos, bytesRead);
    }
    request->readPos += bytesRead;
    if (request->readPos >= received.size()) {
        std::string().swap(received);
        request->readPos = 0;
    }
    return true;
}

std::optional<std::string> CurlHttpPlatform::queryRawHeaders(HttpHandle* handle) {
    Request* request = asRequest(handle);
    if (request == nullptr) return std::nullopt;
    return request->transfer->headerBlock();
}

std::optional<std::string> CurlHttpPlatform::queryRedirectedUrl(HttpHandle* handle) {
    Request* request = asRequest(handle);
    if (request == nullptr) return std::nullopt;
    return request->transfer->redirectedUrl();
}

void CurlHttpPlatform::closeHandle(HttpHandle* handle) { delete handle; }

PlatformFailure CurlHttpPlatform::lastFailure(HttpHandle* handle) const {
    const auto* request = dynamic_cast<const Request*>(handle);
    if (request == nullptr) return {};
    return request->transfer->failure();
}

}  // namespace qv
