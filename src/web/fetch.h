#pragma once

#include <optional>
#include <string>

#include "web/fetch_failure.h"
#include "web/http_platform.h"
#include "web/response_decoding.h"

namespace qv {

// The inputs of one fetch; every field but `url` has the default a caller gets by leaving it out.
// A check sets `url`, `cookieText` and `limits`; the other fields are the engine's whole request
// interface, kept because push requests (a POST with a body and header lines) use it and tests/web
// tests each field.
struct FetchRequest {
    std::string url;
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT; anything else GET
    std::string requestData;
    std::optional<std::string> cookieText;  // absent differs from empty
    std::string extraHeaders;               // lines separated by CR LF
    bool noRedirects = false;
    std::string userName;
    std::string password;
    std::string proxy;  // host:port; empty means direct
    std::string proxyUserName;
    std::string proxyPassword;
    int timeoutSeconds = 0;  // 0 or less: 30
    // A whole fetch longer than this ends with 712; a body longer than this ends it as too large.
    RequestLimits limits;
};

struct FetchResult {
    std::string text;                                   // page text in GBK
    CharsetSource charsetSource = CharsetSource::None;  // the rule that decoded `text`
    std::string charset;       // the encoding `text` was decoded from ("utf-8"); empty: the bytes as they are
    std::string charsetLabel;  // the charset name the meta tag or the header gave, as written
    std::string status;        // the status line's code and reason ("200 OK"), or a failure text 700-713
    // The answer's status code, 0 when no answer came.
    int statusCode = 0;
    // The answer counts as the page: its status reads "200 OK" (a reason phrase other than "OK"
    // does not). Decided here, where the status is read, so no caller reads a display text back.
    bool pageOk = false;
    std::string responseHeaders;
    // The cookie merge and the redirect target, for a caller that keeps a session; no check reads them.
    std::string newCookies;
    std::optional<std::string> cookieText;
    std::string location;
    // The address asked for, or the one that redirects led to (GBK); empty when the fetch ended
    // before it tried to send.
    std::string finalUrl;
    std::string body;  // bytes as received
    // Why the fetch failed: set whenever a step failed, so beside every failure text in `status`.
    std::optional<FetchFailure> failure;
};

// Takes an answer's status ("200 OK") into `result` with the code and the page verdict it carries.
void setAnswerStatus(FetchResult& result, std::string status);

// One whole exchange, step by step, over a platform seam.
FetchResult fetchPage(HttpPlatform& platform, const FetchRequest& request);

}  // namespace qv
