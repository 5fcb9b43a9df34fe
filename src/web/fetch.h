#pragma once

#include <optional>
#include <string>

#include "web/response_decoding.h"

namespace qv {

class HttpPlatform;

// The inputs of one fetch; every field but `url` has the default a caller gets by leaving it out.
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
};

struct FetchResult {
    std::string text;                                   // page text in GBK
    CharsetSource charsetSource = CharsetSource::None;  // the rule that decoded `text`
    std::string status;
    std::string responseHeaders;
    std::string newCookies;
    std::optional<std::string> cookieText;
    std::string location;
    std::string body;  // bytes as received
};

// One whole exchange, step by step, over a platform seam.
FetchResult fetchPage(HttpPlatform& platform, const FetchRequest& request);

}  // namespace qv
