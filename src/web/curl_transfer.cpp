#include "web/curl_transfer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "text/ascii.h"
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
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using MultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;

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

// A list that libcurl reads while the handle lives (headers, resolve entries); freed with it.
class CurlList {
public:
    // False when libcurl could not add the line; the list then stays as it was.
    bool append(const std::string& line) {
        curl_slist* list = curl_slist_append(m_list.get(), line.c_str());
        if (list == nullptr) return false;
        m_list.release();  // `list` is the same list, or a new one when it was empty
        m_list.reset(list);
        return true;
    }
    curl_slist* get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> m_list;
};

}  // namespace

struct CurlTransferState {
    EasyPtr easy;
    CurlList headers;
    std::vector<std::string> headerNames;  // lower-cased names of the lines we added
    CurlList resolve;
    RequestTimeouts timeouts;
    RequestLimits limits;
    const std::atomic<bool>* abort = nullptr;

    std::string headerBlock;  // of the latest response
    bool headersComplete = false;
    long blockRedirects = 0;  // redirects followed when the latest response began
    std::string body;
    Clock::time_point lastActivity;
    bool aborted = false;

    // How the transfer ended, for the cause of a failure.
    TransferOutcome outcome = TransferOutcome::NotSent;
    CURLcode result = CURLE_OK;
    bool idleTimeout = false;
    bool wholeTimeout = false;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
    bool callbackFailed = false;
    char callbackError[256] = {};
};

namespace {

long redirectCount(CURL* easy) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    return redirects;
}

// The response that ends the exchange has sent its whole head: not merely one that was then
// followed to a target which never answered.
bool finalHeadersComplete(CurlTransferState& state) {
    return state.headersComplete && redirectCount(state.easy.get()) == state.blockRedirects;
}

bool abortRequested(const CurlTransferState& state) {
    return state.abort != nullptr && state.abort->load(std::memory_order_relaxed);
}

// Keeps what a callback threw as the transfer's cause; copies into a fixed buffer, as memory may be
// what ran short.
void noteCallbackFailure(CurlTransferState& state, const char* what) noexcept {
    state.callbackFailed = true;
    std::snprintf(state.callbackError, sizeof state.callbackError, "%s", what);
}

// No exception may cross libcurl's C frames: a callback that throws ends the transfer instead, with
// what it threw as the cause.
template <class Take>
size_t guarded(CurlTransferState& state, Take&& take) noexcept {
    try {
        return take();
    } catch (const std::exception& error) {
        noteCallbackFailure(state, error.what());
    } catch (...) {
        noteCallbackFailure(state, "unknown exception");
    }
    return CURL_WRITEFUNC_ERROR;
}

size_t takeHeaderLine(CurlTransferState& state, char* data, size_t length) {
    std::string_view line(data, length);
    state.lastActivity = Clock::now();
    // Every response (a followed redirect, an interim 1xx, a proxy's CONNECT answer) starts a new
    // block; only the last one is the response the caller sees.
    if (line.starts_with("HTTP/") && (state.headersComplete || state.headerBlock.empty())) {
        state.headerBlock.clear();
        state.body.clear();
        state.headersComplete = false;
        state.blockRedirects = redirectCount(state.easy.get());
    } else if (state.headersComplete) {
        return length;  // the trailer of a chunked body belongs to no header block
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    state.headerBlock.append(line);
    state.headerBlock.append("\r\n");
    if (line.empty()) state.headersComplete = true;
    return length;
}

size_t takeBody(CurlTransferState& state, char* data, size_t length) {
    const std::size_t limit = state.limits.bodyBytes;
    if (state.body.empty()) {
        // One allocation of the announced size instead of a doubling series of copies; capped, as
        // the announcement is the server's word and not bytes that have arrived.
        curl_off_t announced = -1;
        curl_easy_getinfo(state.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && static_cast<std::uint64_t>(announced) > limit) {
            state.tooLarge = true;  // no need to wait for the bytes
            return CURL_WRITEFUNC_ERROR;
        }
        constexpr curl_off_t kMaxReserve = curl_off_t{1} << 24;
        if (announced > 0) state.body.reserve(static_cast<std::size_t>(std::min(announced, kMaxReserve)));
    }
    if (length > limit - std::min(limit, state.body.size())) {
        state.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    state.body.append(data, length);
    state.lastActivity = Clock::now();
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<CurlTransferState*>(user);
    return guarded(state, [&] { return takeHeaderLine(state, data, size * count); });
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<CurlTransferState*>(user);
    return guarded(state, [&] { return takeBody(state, data, size * count); });
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return abortRequested(*static_cast<CurlTransferState*>(user)) ? 1 : 0;
}

// The TLS handshake failed, a certificate that does not verify included.
bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
            return true;
        default:
            return false;
    }
}

// Failures that happen before the request is on the wire: resolving, connecting, the TLS
// handshake, sending.
bool isSendFailure(CURLcode code) {
    if (isTlsFailure(code)) return true;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return false;  // "HTTP/0.9" or other non-HTTP answers come after sending
        case CURLE_OUT_OF_MEMORY:
            return false;  // also a header line past libcurl's bound, read after sending
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_LOGIN_DENIED:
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
CURLcode runTransfer(CurlTransferState& state, std::size_t dataSize, bool& idleTimeout) {
    CURLM* multi = threadMulti();
    CURL* easy = state.easy.get();
    if (multi == nullptr || curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    state.lastActivity = Clock::now();
    const auto started = state.lastActivity;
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
        if (abortRequested(state)) {
            state.aborted = true;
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
            state.lastActivity = now;
        }
        if (state.limits.wholeMs > 0 && now - started > std::chrono::milliseconds(state.limits.wholeMs)) {
            state.wholeTimeout = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Connecting has libcurl's own limit; after that every wait for the peer has ours.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
        const int limitMs =
            static_cast<std::size_t>(up) < dataSize ? state.timeouts.sendMs : state.timeouts.receiveMs;
        if (connectTime > 0 && limitMs > 0 && now - state.lastActivity > std::chrono::milliseconds(limitMs)) {
            idleTimeout = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // A socket event is activity too: header lines arrive byte by byte without any callback.
        int events = 0;
        curl_multi_poll(multi, nullptr, 0, 100, &events);
        if (events > 0) state.lastActivity = Clock::now();
    }
    curl_multi_remove_handle(multi, easy);
    if (result == CURLE_ABORTED_BY_CALLBACK) state.aborted = true;
    return result;
}

// A proxy that refuses the tunnel answers in the server's place: its response is whole, and libcurl
// keeps no body of it.
bool tunnelRefused(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &code);
    return code >= 300;
}

TransferOutcome classify(CurlTransferState& state, CURLcode result, bool idleTimeout, std::size_t dataSize) {
    CURL* easy = state.easy.get();
    const bool headersComplete = finalHeadersComplete(state);
    if (result == CURLE_OK) return headersComplete ? TransferOutcome::Complete : TransferOutcome::NoResponse;
    // A fetch that outlasts its whole limit is a server that did not answer in time, whatever of
    // the answer had come.
    if (state.wholeTimeout) return TransferOutcome::NoResponse;
    if (state.aborted || idleTimeout) {
        if (!requestSent(easy, dataSize)) return TransferOutcome::SendFailed;
        return headersComplete ? TransferOutcome::BodyBroken : TransferOutcome::NoResponse;
    }
    if (headersComplete && tunnelRefused(easy)) return TransferOutcome::Complete;
    // The redirect that would pass the limit is not followed: the response that asked for it, whole,
    // is the answer.
    if (headersComplete && result == CURLE_TOO_MANY_REDIRECTS) return TransferOutcome::Complete;
    if (isSendFailure(result)) {
        // The first response came; it is the redirect's target that failed.
        return redirectCount(easy) > 0 ? TransferOutcome::NoResponse : TransferOutcome::SendFailed;
    }
    if (headersComplete) return TransferOutcome::BodyBroken;
    return requestSent(easy, dataSize) ? TransferOutcome::NoResponse : TransferOutcome::SendFailed;
}

FailureKind kindOf(const CurlTransferState& state, long osErrno) {
    if (state.callbackFailed) return FailureKind::Unexpected;
    if (state.tooLarge) return FailureKind::TooLarge;
    if (state.aborted) return FailureKind::Stopped;
    if (state.idleTimeout || state.wholeTimeout) return FailureKind::TimedOut;
    if (isTlsFailure(state.result)) return FailureKind::Tls;
    switch (state.result) {
        case CURLE_OK:
            // Ended without error, but the final head never came whole.
            return FailureKind::ClosedByPeer;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::NameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ECONNREFUSED ? FailureKind::ConnectionRefused : FailureKind::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::TimedOut;
        case CURLE_PARTIAL_FILE:
            return FailureKind::CutBody;
        case CURLE_GOT_NOTHING:
            return FailureKind::ClosedByPeer;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FailureKind::NotHttp;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            if (osErrno == ECONNRESET || osErrno == EPIPE) return FailureKind::ResetByPeer;
            return FailureKind::Unknown;
        case CURLE_OUT_OF_MEMORY:
            return FailureKind::Unexpected;
        default:
            return FailureKind::Unknown;
    }
}

}  // namespace

bool CurlTransfer::tlsAvailable() {
    static const bool supported = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
    }();
    return supported;
}

std::unique_ptr<CurlTransfer> CurlTransfer::open(const Setup& setup) {
    initialiseCurl();
    auto state = std::make_unique<CurlTransferState>();
    state->easy.reset(curl_easy_init());
    if (!state->easy) return nullptr;
    CURL* easy = state->easy.get();
    state->abort = setup.abort;

    bool ok = curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer leaves a name lookup under way to finish on its own, so that Stop and the
    // program's end never wait for a slow resolver.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorText);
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
    if (!setup.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, setup.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    // The environment's proxy variables never apply.
    curl_easy_setopt(easy, CURLOPT_PROXY, setup.proxy.empty() ? "" : ("http://" + setup.proxy).c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));

    for (const std::string& entry : setup.resolve) {
        if (!state->resolve.append(entry)) return nullptr;
    }
    if (state->resolve.get() != nullptr) curl_easy_setopt(easy, CURLOPT_RESOLVE, state->resolve.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (!ok) return nullptr;
    return std::unique_ptr<CurlTransfer>(new CurlTransfer(std::move(state)));
}

CurlTransfer::CurlTransfer(std::unique_ptr<CurlTransferState> state) : m_state(std::move(state)) {}

CurlTransfer::~CurlTransfer() = default;

void CurlTransfer::setTimeouts(const RequestTimeouts& timeouts) {
    m_state->timeouts = timeouts;
    const long long connectMs =
        static_cast<long long>(std::max(timeouts.resolveMs, 0)) + std::max(timeouts.connectMs, 0);
    if (connectMs > 0) {
        curl_easy_setopt(m_state->easy.get(), CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min<long long>(connectMs, LONG_MAX)));
    }
}

void CurlTransfer::setLimits(const RequestLimits& limits) { m_state->limits = limits; }

bool CurlTransfer::setBasicCredentials(AuthTarget target, std::string_view userName,
                                       std::string_view password) {
    CURL* easy = m_state->easy.get();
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

bool CurlTransfer::disableRedirects() {
    return curl_easy_setopt(m_state->easy.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
}

bool CurlTransfer::addHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    if (name.empty()) return false;
    m_state->headerNames.push_back(toLowerAscii(name));
    // libcurl reads "Name:" as "drop this header"; "Name;" sends it with an empty value.
    if (trimBlanks(line.substr(colon + 1)).empty()) return m_state->headers.append(std::string(name) + ";");
    return m_state->headers.append(std::string(line));
}

TransferOutcome CurlTransfer::perform(std::string_view verb, std::string_view data) {
    CurlTransferState& state = *m_state;
    CURL* easy = state.easy.get();
    // Headers libcurl would add of its own accord, unless our lines name them.
    for (const char* own : {"accept", "expect", "content-type"}) {
        if (std::find(state.headerNames.begin(), state.headerNames.end(), own) == state.headerNames.end() &&
            !state.headers.append(std::string(own) + ":")) {
            // The request could not be put together: only memory can run short here.
            state.result = CURLE_OUT_OF_MEMORY;
            state.outcome = TransferOutcome::SendFailed;
            return state.outcome;
        }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headers.get());

    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST") {
        // Set as a plain POST so that a 301/302/303 turns it into a GET, as browsers do.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.data());
    } else if (verb == "GET" && data.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        const std::string custom(verb);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.data());
    }
    const std::size_t dataSize = verb == "HEAD" ? 0 : data.size();
    state.result = runTransfer(state, dataSize, state.idleTimeout);
    state.outcome = classify(state, state.result, state.idleTimeout, dataSize);
    return state.outcome;
}

std::string& CurlTransfer::body() { return m_state->body; }

PlatformFailure CurlTransfer::failure() const {
    const CurlTransferState& state = *m_state;
    if (state.outcome == TransferOutcome::Complete || state.outcome == TransferOutcome::NotSent) return {};
    long osErrno = 0;
    curl_easy_getinfo(state.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
    PlatformFailure failure;
    failure.kind = kindOf(state, osErrno);
    // A cut before the head ended leaves no body to call cut.
    if (failure.kind == FailureKind::CutBody && state.outcome != TransferOutcome::BodyBroken) {
        failure.kind = FailureKind::ClosedByPeer;
    }
    if (state.callbackFailed || state.tooLarge || state.wholeTimeout) {
        // Ended by us, not by libcurl: its code and text would only mislead.
        if (state.callbackFailed) failure.message = state.callbackError;
        return failure;
    }
    failure.code = static_cast<int>(state.result);
    // libcurl's own account of this transfer says more than the text of its code.
    failure.message = state.errorText[0] != '\0' ? state.errorText : curl_easy_strerror(state.result);
    return failure;
}

std::optional<std::string> CurlTransfer::headerBlock() const {
    // An aborted transfer yields no headers, so that what it had read never passes for a page.
    if (!m_state->headersComplete || m_state->aborted) return std::nullopt;
    return m_state->headerBlock;
}

std::optional<std::string> CurlTransfer::redirectedUrl() const {
    CURL* easy = m_state->easy.get();
    if (redirectCount(easy) == 0) return std::nullopt;
    const char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || effective == nullptr) {
        return std::nullopt;
    }
    // Our requests name their port always; a redirected address reads as people write it.
    const std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    char* text = nullptr;
    if (parts && curl_url_set(parts.get(), CURLUPART_URL, effective, 0) == CURLUE_OK &&
        curl_url_get(parts.get(), CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT) == CURLUE_OK) {
        const std::unique_ptr<char, CurlTextDeleter> plain(text);
        return std::string(plain.get());
    }
    return std::string(effective);
}

}  // namespace qv
