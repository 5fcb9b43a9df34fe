#include "push/push_transport.h"

#include <utility>

#include "web/curl_http_platform.h"

namespace qv {

PushTransport curlPushTransport(std::string caFile) {
    PushTransport transport;
    transport.http = [caFile](const FetchRequest& request, const std::atomic<bool>& abort) {
        CurlHttpPlatform::Options options;
        options.abort = &abort;
        options.caFile = caFile;
        CurlHttpPlatform platform(std::move(options));
        return fetchPage(platform, request);
    };
    transport.mail = [caFile](const MailRequest& request) {
        if (request.caFile.empty() && !caFile.empty()) {
            MailRequest withCa = request;
            withCa.caFile = caFile;
            return sendMail(withCa);
        }
        return sendMail(request);
    };
    return transport;
}

}  // namespace qv
