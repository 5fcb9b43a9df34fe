#include "web/fetch.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "text/codepage.h"
#include "text/regex_object.h"
#include "web/cookies.h"
#include "web/header_texts.h"
#include "web/http_platform.h"
#include "web/http_texts.h"
#include "web/response_decoding.h"

namespace qv {
namespace {

// Closes the request, the connection and the session, in that order, on every way out; a handle
// that was never opened is passed as null.
class OpenHandles {
public:
    explicit OpenHandles(HttpPlatform& platform) : m_platform(platform) {}
    ~OpenHandles() {
        m_platform.closeHandle(request);
        m_platform.closeHandle(connection);
        m_platform.closeHandle(session);
    }
    OpenHandles(const OpenHandles&) = delete;
    OpenHandles& operator=(const OpenHandles&) = delete;

    HttpHandle* session = nullptr;
    HttpHandle* connection = nullptr;
    HttpHandle* request = nullptr;

private:
    HttpPlatform& m_platform;
};

const char* verbOf(int method) {
    switch (method) {
        case 1:
            return "POST";
        case 2:
            return "HEAD";
        case 3:
            return "PUT";
        default:
            return "GET";
    }
}

// Puts the failure text of `step` in the status and keeps what the platform knows of its cause.
void fail(FetchResult& result, const std::string& status, FetchStep step, const HttpPlatform& platform,
          HttpHandle* request = nullptr) {
    result.status = status;
    PlatformFailure cause = platform.lastFailure(request);
    result.failure = FetchFailure{step, cause.kind, cause.code, std::move(cause.message)};
}

// The three digits the status text starts with; 0 when it does not.
int statusCodeOf(std::string_view status) {
    if (status.size() < 3) return 0;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (status[i] < '0' || status[i] > '9') return 0;
        code = code * 10 + (status[i] - '0');
    }
    return code;
}

int timeoutMillis(int timeoutSeconds) {
    if (timeoutSeconds < 1) return 30000;
    return timeoutSeconds > INT_MAX / 1000 ? INT_MAX : timeoutSeconds * 1000;
}

}  // namespace

void setAnswerStatus(FetchResult& result, std::string status) {
    result.status = std::move(status);
    result.statusCode = statusCodeOf(result.status);
    // The reason phrase counts too: "200 Okay" is no page, byte for byte.
    result.pageOk = std::string_view(result.status).starts_with("200 OK");
}

FetchResult fetchPage(HttpPlatform& platform, const FetchRequest& request) {
    const HttpTexts& t = httpTexts();
    FetchResult result;
    result.cookieText = request.cookieText;
    RegexObject regex;

    if (!platform.checkPlatform()) {
        fail(result, t.err700, FetchStep::Platform, platform);
        return result;
    }
    const std::optional<UrlParts> parts = platform.crackUrl(gbkToUtf8(request.url));
    if (!parts) {
        fail(result, t.err701, FetchStep::Address, platform);
        return result;
    }
    const ProxyAccess access = request.proxy.empty() ? ProxyAccess::Direct : ProxyAccess::Named;
    std::string proxyName;
    if (access == ProxyAccess::Named) {
        // The proxy serves this scheme only for http addresses; for https it is named for all.
        proxyName = parts->https ? gbkToUtf8(request.proxy) : "http=" + gbkToUtf8(request.proxy);
    }

    OpenHandles handles(platform);
    handles.session = platform.openSession(access, proxyName);
    if (handles.session == nullptr) {
        fail(result, t.err702, FetchStep::Session, platform);
        return result;
    }
    handles.connection = platform.connect(handles.session, parts->host, parts->port);
    if (handles.connection == nullptr) {
        fail(result, t.err703, FetchStep::Connection, platform);
        return result;
    }
    handles.request =
        platform.openRequest(handles.connection, verbOf(request.method), parts->objectName, parts->https);
    if (handles.request == nullptr) {
        fail(result, t.err704, FetchStep::Request, platform);
        return result;
    }
    const int limit = timeoutMillis(request.timeoutSeconds);
    if (!platform.setTimeouts(handles.request, RequestTimeouts{limit, limit, limit, limit})) {
        fail(result, t.err705, FetchStep::Settings, platform, handles.request);
        return result;
    }
    platform.setLimits(handles.request, request.limits);
    if (!request.userName.empty() && !request.password.empty() &&
        !platform.setCredentials(handles.request, AuthTarget::Server, request.userName, request.password)) {
        fail(result, t.err707, FetchStep::Settings, platform, handles.request);
        return result;
    }
    if (!request.proxyUserName.empty() && !request.proxyPassword.empty() &&
        !platform.setCredentials(handles.request, AuthTarget::Proxy, request.proxyUserName,
                                 request.proxyPassword)) {
        fail(result, t.err707, FetchStep::Settings, platform, handles.request);
        return result;
    }
    // With or without a cookie text of the caller, the platform keeps no cookies of its own: the
    // caller's text is sent as our own "Cookie: " line.
    if (!platform.setFeature(handles.request, RequestFeature::DisableCookies)) {
        fail(result, t.err708, FetchStep::Settings, platform, handles.request);
        return result;
    }
    if (request.noRedirects && !platform.setFeature(handles.request, RequestFeature::DisableRedirects)) {
        fail(result, t.err709, FetchStep::Settings, platform, handles.request);
        return result;
    }
    const std::string headerBlock =
        buildRequestHeaders(request.extraHeaders, request.cookieText ? *request.cookieText : std::string());
    if (!platform.addRequestHeaders(handles.request, headerBlock)) {
        fail(result, t.err710, FetchStep::Settings, platform, handles.request);
        return result;
    }
    const bool sent = platform.sendRequest(handles.request, request.requestData);
    const std::optional<std::string> redirected = platform.queryRedirectedUrl(handles.request);
    result.finalUrl = redirected ? utf8ToGbk(*redirected) : request.url;
    if (!sent) {
        fail(result, t.err711, FetchStep::Send, platform, handles.request);
        return result;
    }
    if (!platform.receiveResponse(handles.request)) {
        fail(result, t.err712, FetchStep::Receive, platform, handles.request);
        return result;
    }

    std::string body;
    while (true) {
        const std::optional<std::size_t> available = platform.queryDataAvailable(handles.request);
        if (!available || *available < 1) break;
        const std::size_t before = body.size();
        std::size_t bytesRead = 0;
        if (!platform.readData(handles.request, *available, body, bytesRead)) {
            // A body that broke off is no page: the part that came would pass for the whole.
            fail(result, t.err713, FetchStep::Read, platform, handles.request);
            if (result.failure->kind == FailureKind::TooLarge) result.status = t.tooLarge;
            return result;
        }
        body.resize(before + std::min(bytesRead, *available));
        if (body.size() > request.limits.bodyBytes) {
            result.status = t.tooLarge;
            result.failure = FetchFailure{FetchStep::Read, FailureKind::TooLarge, 0, {}};
            return result;
        }
    }

    // Header bytes are taken as GBK as they come, as the program's ANSI code page would take them.
    const std::optional<std::string> rawHeaders = platform.queryRawHeaders(handles.request);
    if (!rawHeaders) {
        // The status stays empty, as the head is not there to give one; the cause is kept.
        fail(result, std::string(), FetchStep::Receive, platform, handles.request);
        return result;
    }
    ResponseHeaderInfo info = analyseResponseHeaders(*rawHeaders);
    setAnswerStatus(result, std::move(info.status));
    result.responseHeaders = std::move(info.responseHeaders);
    result.newCookies = std::move(info.newCookies);
    result.location = std::move(info.location);
    if (result.cookieText) mergeCookieText(*result.cookieText, result.newCookies);
    result.body = std::move(body);
    DecodedText decoded = decodeResponse(result.body, regex, info.contentType);
    result.text = std::move(decoded.text);
    result.charsetSource = decoded.source;
    result.charset = std::move(decoded.encoding);
    result.charsetLabel = std::move(decoded.label);
    return result;
}

}  // namespace qv
