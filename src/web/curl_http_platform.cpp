#include "web/curl_http_platform.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using MultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl keeps its parsed CA store in the multi handle that drives a transfer. One multi handle
// a thread keeps that store (and only that: connections are closed after each transfer and names
// are never cached), so each request still pays for its own connection and handshake but not for
// parsing the whole system bundle again.
CURLM* threadMulti() {
    thread_local MultiPtr multi(curl_multi_init());
    return multi.get();
}

bool isHostByteAllowed(unsigned char c) {
    return c > 0x20 && c != 0x7f && c != '/' && c != '?' && c != '#' && c != '@' && c != '\\';
}

// Bytes above ASCII, blanks and control characters go on the wire as %XX of their UTF-8 bytes.
std::string encodeObjectName(std::string_view objectName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(objectName.size());
    for (char ch : objectName) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += ch;
        }
    }
    return out;
}

// RFC 3492 encoding of one label.
std::optional<std::string> punycode(const std::u32string& label) {
    constexpr char32_t base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
    auto digit = [](char32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    auto adapt = [&](char32_t delta, char32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        char32_t k = 0;
        while (delta > ((base - tMin) * tMax) / 2) {
            delta /= base - tMin;
            k += base;
        }
        return k + (base - tMin + 1) * delta / (delta + skew);
    };
    std::string out;
    for (char32_t c : label) {
        if (c < 0x80) out += static_cast<char>(c);
    }
    const std::size_t basic = out.size();
    std::size_t handled = basic;
    if (basic > 0) out += '-';
    char32_t n = 0x80, delta = 0, bias = 72;
    while (handled < label.size()) {
        char32_t next = 0x10ffff + 1;
        for (char32_t c : label) {
            if (c >= n && c < next) next = c;
        }
        if ((next - n) > (0xffffffffu - delta) / (handled + 1)) return std::nullopt;
        delta += (next - n) * static_cast<char32_t>(handled + 1);
        n = next;
        for (char32_t c : label) {
            if (c < n) ++delta;
            if (c != n) continue;
            char32_t q = delta;
            for (char32_t k = base;; k += base) {
                const char32_t t = k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
                if (q < t) break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, static_cast<char32_t>(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// The ASCII form of a host name: every label that holds more than ASCII becomes "xn--" and its
// punycode. libcurl would do this only under a UTF-8 locale, which the program does not set.
std::optional<std::string> asciiHost(std::string_view host) {
    const bool ascii =
        std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(host);
    const std::optional<std::u32string> points = utf8ToUtf32(host);
    if (!points) return std::nullopt;
    std::string out;
    std::u32string label;
    auto flush = [&]() -> bool {
        const bool plain = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
        if (plain) {
            for (char32_t c : label) out += static_cast<char>(c);
        } else {
            const std::optional<std::string> encoded = punycode(label);
            if (!encoded) return false;
            out += "xn--" + *encoded;
        }
        label.clear();
        return true;
    };
    for (char32_t c : *points) {
        // Ideographic and full-width full stops separate labels as "." does.
        if (c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61') {
            if (!flush()) return std::nullopt;
            out += '.';
        } else {
            label += (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

// The entry of a WinHTTP-style proxy list ("host:port" or "scheme=host:port", separated by ";" or
// blanks) that applies to `scheme`; empty when none does.
std::string proxyForScheme(std::string_view list, std::string_view scheme) {
    std::string chosen;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find_first_of("; \t", pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view entry = list.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            if (chosen.empty()) chosen = entry;
        } else if (equalsNoCaseAscii(entry.substr(0, eq), scheme)) {
            return std::string(entry.substr(eq + 1));
        }
    }
    return chosen;
}

struct Session final : HttpHandle {
    ProxyAccess access = ProxyAccess::Direct;
    std::string proxyName;
};

struct Connection final : HttpHandle {
    const Session* session = nullptr;
    std::string host;
    int port = 0;
};

enum class Outcome { NotSent, SendFailed, NoResponse, BodyBroken, Complete };

struct Request final : HttpHandle {
    EasyPtr easy;
    SlistPtr headers;
    std::vector<std::string> headerNames;  // lower-cased names of the lines we added
    SlistPtr resolve;
    std::string verb;
    RequestTimeouts timeouts;
    const std::atomic<bool>* abort = nullptr;

    std::string headerBlock;  // of the latest response
    bool headersComplete = false;
    long blockRedirects = 0;  // redirects followed when the latest response began
    std::string body;
    std::size_t readPos = 0;
    bool breakReported = false;
    Outcome outcome = Outcome::NotSent;
    Clock::time_point lastActivity;
    bool aborted = false;
};

Request* asRequest(HttpHandle* handle) { return dynamic_cast<Request*>(handle); }

long redirectCount(CURL* easy) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    return redirects;
}

// The response that ends the exchange has sent its whole head: not merely one that was then
// followed to a target which never answered.
bool finalHeadersComplete(Request& request) {
    return request.headersComplete && redirectCount(request.easy.get()) == request.blockRedirects;
}

bool abortRequested(const Request& request) {
    return request.abort != nullptr && request.abort->load(std::memory_order_relaxed);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    request.lastActivity = Clock::now();
    // Every response (a followed redirect, an interim 1xx, a proxy's CONNECT answer) starts a new
    // block; only the last one is the response the caller sees.
    if (line.starts_with("HTTP/") && (request.headersComplete || request.headerBlock.empty())) {
        request.headerBlock.clear();
        request.body.clear();
        request.headersComplete = false;
        request.blockRedirects = redirectCount(request.easy.get());
    } else if (request.headersComplete) {
        return length;  // the trailer of a chunked body belongs to no header block
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    request.headerBlock.append(line);
    request.headerBlock.append("\r\n");
    if (line.empty()) request.headersComplete = true;
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& request = *static_cast<Request*>(user);
    if (request.body.empty()) {
        // One allocation of the announced size instead of a doubling series of copies; capped, as
        // the announcement is the server's word and not bytes that have arrived.
        curl_off_t length = -1;
        curl_easy_getinfo(request.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        constexpr curl_off_t kMaxReserve = curl_off_t{1} << 24;
        if (length > 0) request.body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
    }
    request.body.append(data, size * count);
    request.lastActivity = Clock::now();
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return abortRequested(*static_cast<Request*>(user)) ? 1 : 0;
}

// Failures that happen before the request is on the wire: resolving, connecting, the TLS
// handshake (a certificate that does not verify included), sending.
bool isSendFailure(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return false;  // "HTTP/0.9" or other non-HTTP answers come after sending
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SEND_ERROR:
        case CURLE_LOGIN_DENIED:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return true;
        default:
            return false;
    }
}

// Connected (and, for TLS, handshaken) and the request body handed over.
bool requestSent(CURL* easy, std::size_t dataSize) {
    curl_off_t connectTime = 0;
    curl_off_t appConnectTime = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    if (connectTime <= 0) return false;
    if (scheme != nullptr && equalsNoCaseAscii(scheme, "https")) {
        curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &appConnectTime);
        if (appConnectTime <= 0) return false;
    }
    return static_cast<std::size_t>(uploaded) >= dataSize;
}

// Runs the whole transfer on this thread's multi handle. The wait for each socket event is short,
// so an abort or an idle limit is noticed within a tenth of a second whatever libcurl is doing.
CURLcode runTransfer(Request& request, std::size_t dataSize, bool& idleTimeout) {
    CURLM* multi = threadMulti();
    CURL* easy = request.easy.get();
    if (multi == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    request.lastActivity = Clock::now();
    curl_off_t lastUp = -1;
    curl_off_t lastDown = -1;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (true) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (abortRequested(request)) {
            request.aborted = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_off_t up = 0;
        curl_off_t down = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        const auto now = Clock::now();
        if (up != lastUp || down != lastDown) {
            lastUp = up;
            lastDown = down;
            request.lastActivity = now;
        }
        // Connecting has libcurl's own limit; after that every wait for the peer has ours.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
        const int limitMs =
            static_cast<std::size_t>(up) < dataSize ? request.timeouts.sendMs : request.timeouts.receiveMs;
        if (connectTime > 0 && limitMs > 0 &&
            now - request.lastActivity > std::chrono::milliseconds(limitMs)) {
            idleTimeout = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // A socket event is activity too: header lines arrive byte by byte without any callback.
        int events = 0;
        curl_multi_poll(multi, nullptr, 0, 100, &events);
        if (events > 0) request.lastActivity = Clock::now();
    }
    curl_multi_remove_handle(multi, easy);
    if (result == CURLE_ABORTED_BY_CALLBACK) request.aborted = true;
    return result;
}

Outcome classify(Request& request, CURLcode result, bool idleTimeout, std::size_t dataSize) {
    CURL* easy = request.easy.get();
    const bool headersComplete = finalHeadersComplete(request);
    if (result == CURLE_OK) return headersComplete ? Outcome::Complete : Outcome::NoResponse;
    if (request.aborted || idleTimeout) {
        if (!requestSent(easy, dataSize)) return Outcome::SendFailed;
        return headersComplete ? Outcome::BodyBroken : Outcome::NoResponse;
    }
    if (isSendFailure(result)) {
        // The first response came; it is the redirect's target that failed.
        return redirectCount(easy) > 0 ? Outcome::NoResponse : Outcome::SendFailed;
    }
    if (headersComplete) return Outcome::BodyBroken;
    return requestSent(easy, dataSize) ? Outcome::NoResponse : Outcome::SendFailed;
}

}  // namespace

std::optional<UrlParts> crackHttpUrl(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    UrlParts parts;
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (equalsNoCaseAscii(scheme, "http")) {
        parts.port = 80;
    } else if (equalsNoCaseAscii(scheme, "https")) {
        parts.https = true;
        parts.port = 443;
    } else {
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
    std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail = rest.substr(authorityEnd);
    // A user name and password are never taken from the address.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        if (host.size() < 3) return std::nullopt;
    } else {
        if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (host.empty()) return std::nullopt;
        for (char c : host) {
            if (!isHostByteAllowed(static_cast<unsigned char>(c)) || c == ':' || c == '[' || c == ']') {
                return std::nullopt;
            }
        }
    }
    if (authority.find(':') != std::string_view::npos && !port.empty()) {
        if (port.size() > 5) return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (!isAsciiDigit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        parts.port = value;
    }
    parts.host = std::string(host);
    // An address with a query but no path ("http://a.com?x=1") keeps its query.
    const std::size_t pathEnd = std::min(tail.find_first_of("?#"), tail.size());
    const std::string_view path = tail.substr(0, pathEnd);
    parts.objectName = path.empty() ? std::string("/") : std::string(path);
    parts.objectName.append(tail.substr(pathEnd));
    return parts;
}

CurlHttpPlatform::CurlHttpPlatform() : CurlHttpPlatform(Options{}) {}

CurlHttpPlatform::CurlHttpPlatform(Options options) : m_options(std::move(options)) { initialiseCurl(); }

bool CurlHttpPlatform::checkPlatform() {
    static const bool supported = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
    }();
    return supported;
}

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
    auto request = std::make_unique<Request>();
    request->easy.reset(curl_easy_init());
    if (!request->easy) return nullptr;
    CURL* easy = request->easy.get();
    request->verb = verb;
    request->abort = m_options.abort;

    const std::string_view scheme = secure ? "https" : "http";
    std::string url(scheme);
    url += "://";
    const std::optional<std::string> host = asciiHost(connection->host);
    if (!host) return nullptr;
    const bool literalV6 = host->find(':') != std::string::npos && !host->starts_with('[');
    url += literalV6 ? "[" + *host + "]" : *host;
    url += ':';
    url += std::to_string(connection->port);
    url += encodeObjectName(objectName.starts_with('/') ? objectName : "/" + std::string(objectName));

    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The status line keeps its reason phrase only on HTTP/1.x.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The body is kept exactly as it came; only the transfer coding (chunks) is undone.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // One connection for one request: nothing reused, no names remembered, no TLS session resumed.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // The parsed trust store is cached only for a bundle file without a certificate folder.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (!m_options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_options.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    // Direct unless the session names a proxy for this scheme; the environment's proxy variables
    // never apply.
    std::string proxy;
    if (connection->session->access == ProxyAccess::Named) {
        proxy = proxyForScheme(connection->session->proxyName, scheme);
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.empty() ? "" : ("http://" + proxy).c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));

    for (const std::string& entry : m_options.resolve) {
        curl_slist* list = curl_slist_append(request->resolve.get(), entry.c_str());
        if (list == nullptr) return nullptr;
        request->resolve.release();
        request->resolve.reset(list);
    }
    if (request->resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, request->resolve.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (!ok) return nullptr;
    return request.release();
}

bool CurlHttpPlatform::setTimeouts(HttpHandle* handle, const RequestTimeouts& timeouts) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    request->timeouts = timeouts;
    const long long connectMs =
        static_cast<long long>(std::max(timeouts.resolveMs, 0)) + std::max(timeouts.connectMs, 0);
    if (connectMs > 0) {
        curl_easy_setopt(request->easy.get(), CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min<long long>(connectMs, LONG_MAX)));
    }
    return true;
}

bool CurlHttpPlatform::setCredentials(HttpHandle* handle, AuthTarget target, std::string_view userName,
                                      std::string_view password) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    CURL* easy = request->easy.get();
    const std::string user(userName);
    const std::string pass(password);
    if (target == AuthTarget::Server) {
        return curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_PASSWORD, pass.c_str()) == CURLE_OK;
    }
    return curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, pass.c_str()) == CURLE_OK;
}

bool CurlHttpPlatform::setFeature(HttpHandle* handle, RequestFeature feature) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    switch (feature) {
        case RequestFeature::DisableCookies:
            // libcurl's cookie engine is never switched on for our handles.
            return true;
        case RequestFeature::DisableRedirects:
            return curl_easy_setopt(request->easy.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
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
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        const std::string_view name = trimBlanks(std::string_view(line).substr(0, colon));
        if (name.empty()) return false;
        request->headerNames.push_back(toLowerAscii(name));
        // libcurl reads "Name:" as "drop this header"; "Name;" sends it with an empty value.
        if (trimBlanks(std::string_view(line).substr(colon + 1)).empty()) {
            line = std::string(name) + ";";
        }
        curl_slist* list = curl_slist_append(request->headers.get(), line.c_str());
        if (list == nullptr) return false;
        request->headers.release();
        request->headers.reset(list);
    }
    return true;
}

bool CurlHttpPlatform::sendRequest(HttpHandle* handle, std::string_view data) {
    Request* request = asRequest(handle);
    if (request == nullptr) return false;
    CURL* easy = request->easy.get();
    // Headers libcurl would add of its own accord, unless our block names them.
    for (const char* own : {"accept", "expect", "content-type"}) {
        if (std::find(request->headerNames.begin(), request->headerNames.end(), own) ==
            request->headerNames.end()) {
            std::string removal(own);
            removal += ':';
            curl_slist* list = curl_slist_append(request->headers.get(), removal.c_str());
            if (list == nullptr) return false;
            request->headers.release();
            request->headers.reset(list);
        }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers.get());

    const std::string& verb = request->verb;
    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST") {
        // Set as a plain POST so that a 301/302/303 turns it into a GET, as browsers do.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.data());
    } else if (verb == "GET" && data.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.data());
    }
    const std::size_t dataSize = verb == "HEAD" ? 0 : data.size();
    bool idleTimeout = false;
    const CURLcode result = runTransfer(*request, dataSize, idleTimeout);
    request->outcome = classify(*request, result, idleTimeout, dataSize);
    return request->outcome != Outcome::SendFailed;
}

bool CurlHttpPlatform::receiveResponse(HttpHandle* handle) {
    Request* request = asRequest(handle);
    return request != nullptr &&
           (request->outcome == Outcome::Complete || request->outcome == Outcome::BodyBroken);
}

std::optional<std::size_t> CurlHttpPlatform::queryDataAvailable(HttpHandle* handle) {
    Request* request = asRequest(handle);
    if (request == nullptr || !receiveResponse(handle)) return std::nullopt;
    const std::size_t remaining = request->body.size() - request->readPos;
    if (remaining > 0) return remaining;
    // The break shows at the next read, as a failed read.
    if (request->outcome == Outcome::BodyBroken && !request->breakReported) return 1;
    return 0;
}

bool CurlHttpPlatform::readData(HttpHandle* handle, std::size_t size, std::string& body,
                                std::size_t& bytesRead) {
    bytesRead = 0;
    Request* request = asRequest(handle);
    if (request == nullptr || !receiveResponse(handle)) return false;
    const std::size_t remaining = request->body.size() - request->readPos;
    if (remaining == 0) {
        if (request->outcome == Outcome::BodyBroken) {
            request->breakReported = true;
            return false;
        }
        return true;
    }
    bytesRead = std::min(size, remaining);
    if (body.empty() && request->readPos == 0 && bytesRead == request->body.size()) {
        body.swap(request->body);  // the whole body at once: hand the buffer over
    } else {
        body.append(request->body, request->readPos, bytesRead);
    }
    request->readPos += bytesRead;
    if (request->readPos >= request->body.size()) {
        std::string().swap(request->body);
        request->readPos = 0;
    }
    return true;
}

std::optional<std::string> CurlHttpPlatform::queryRawHeaders(HttpHandle* handle) {
    Request* request = asRequest(handle);
    // An aborted transfer yields no headers, so that what it had read never passes for a page.
    if (request == nullptr || !request->headersComplete || request->aborted) return std::nullopt;
    return request->headerBlock;
}

void CurlHttpPlatform::closeHandle(HttpHandle* handle) { delete handle; }

}  // namespace qv
