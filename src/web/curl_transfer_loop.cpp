// The running transfer: the callbacks that take the response in and the loop that drives libcurl,
// watches the time limits and the abort flag, and notes how the transfer ended.
#include "web/curl_transfer_state.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include <curl/curl.h>

#include "text/ascii.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// libcurl keeps its parsed CA store in the multi handle that drives a transfer. One multi handle
// a thread keeps that store (and only that: connections are closed after each transfer and names
// are never cached), so each request still pays for its own connection and handshake but not for
// parsing the whole system bundle again.
CURLM* threadMulti() {
    thread_local std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    return multi.get();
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
    state.facts.callbackFailed = true;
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
            state.facts.tooLarge = true;  // no need to wait for the bytes
            return CURL_WRITEFUNC_ERROR;
        }
        constexpr curl_off_t kMaxReserve = curl_off_t{1} << 24;
        if (announced > 0) state.body.reserve(static_cast<std::size_t>(std::min(announced, kMaxReserve)));
    }
    if (length > limit - std::min(limit, state.body.size())) {
        state.facts.tooLarge = true;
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

bool tunnelRefused(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &code);
    return code >= 300;
}

// Drives the transfer on this thread's multi handle. The wait for each socket event is short, so an
// abort or an idle limit is noticed within a tenth of a second whatever libcurl is doing.
CURLcode drive(CurlTransferState& state, std::size_t dataSize) {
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
            state.facts.aborted = true;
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
            state.facts.wholeTimeout = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Connecting has libcurl's own limit; after that every wait for the peer has ours.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
        const int limitMs =
            static_cast<std::size_t>(up) < dataSize ? state.timeouts.sendMs : state.timeouts.receiveMs;
        if (connectTime > 0 && limitMs > 0 && now - state.lastActivity > std::chrono::milliseconds(limitMs)) {
            state.facts.idleTimeout = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // A socket event is activity too: header lines arrive byte by byte without any callback.
        int events = 0;
        curl_multi_poll(multi, nullptr, 0, 100, &events);
        if (events > 0) state.lastActivity = Clock::now();
    }
    curl_multi_remove_handle(multi, easy);
    if (result == CURLE_ABORTED_BY_CALLBACK) state.facts.aborted = true;
    return result;
}

}  // namespace

long redirectCount(CURL* easy) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    return redirects;
}

void setReceivers(CurlTransferState& state) {
    CURL* easy = state.easy.get();
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void runTransfer(CurlTransferState& state, std::size_t dataSize) {
    CURL* easy = state.easy.get();
    TransferFacts& facts = state.facts;
    facts.curlCode = drive(state, dataSize);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &facts.osErrno);
    facts.requestSent = requestSent(easy, dataSize);
    facts.headComplete = finalHeadersComplete(state);
    facts.redirected = redirectCount(easy) > 0;
    facts.tunnelRefused = tunnelRefused(easy);
}

}  // namespace qv
