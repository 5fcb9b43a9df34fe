#include "web/curl_transfer.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "text/ascii.h"
#include "text/gbk_text.h"
#include "web/curl_transfer_state.h"

namespace qv {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool CurlList::append(const std::string& line) {
    curl_slist* list = curl_slist_append(m_list.get(), line.c_str());
    if (list == nullptr) return false;
    m_list.release();  // `list` is the same list, or a new one when it was empty
    m_list.reset(list);
    return true;
}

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

    setReceivers(*state);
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
            state.facts.curlCode = CURLE_OUT_OF_MEMORY;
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
    runTransfer(state, dataSize);
    state.outcome = transferOutcome(state.facts);
    return state.outcome;
}

std::string& CurlTransfer::body() { return m_state->body; }

PlatformFailure CurlTransfer::failure() const {
    const CurlTransferState& state = *m_state;
    const TransferCause cause = transferCause(state.facts, state.outcome);
    PlatformFailure failure;
    failure.kind = cause.kind;
    switch (cause.source) {
        case CauseSource::None:
            break;
        case CauseSource::Callback:
            failure.message = state.callbackError;
            break;
        case CauseSource::Curl:
            failure.code = state.facts.curlCode;
            // libcurl's own account of this transfer says more than the text of its code.
            failure.message = state.errorText[0] != '\0'
                                  ? state.errorText
                                  : curl_easy_strerror(static_cast<CURLcode>(state.facts.curlCode));
            break;
    }
    return failure;
}

std::optional<std::string> CurlTransfer::headerBlock() const {
    // An aborted transfer yields no headers, so that what it had read never passes for a page.
    if (!m_state->headersComplete || m_state->facts.aborted) return std::nullopt;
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
