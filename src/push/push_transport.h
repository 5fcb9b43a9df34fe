#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "web/curl_mail.h"
#include "web/fetch.h"

namespace qv {

// How messages leave: one HTTP exchange, one SMTP submission. Each ends within a fraction of a
// second once its abort flag turns true (for mail, the request's own `abort`), which is how
// shutdown and a removed channel cut a request short. Tests may put recorders or failures in
// their place.
struct PushTransport {
    std::function<FetchResult(const FetchRequest& request, const std::atomic<bool>& abort)> http;
    std::function<MailResult(const MailRequest& request)> mail;
};

// The production transport: the fetch engine over libcurl, and libcurl's SMTP. `caFile` replaces
// the system's trust store when it is not empty (a loopback test's own CA).
PushTransport curlPushTransport(std::string caFile = {});

}  // namespace qv
