#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "push/push_channel.h"
#include "push/push_message.h"
#include "push/rate_limiter.h"
#include "web/curl_mail.h"
#include "web/fetch.h"

namespace qv {

// Why a send failed, as the service or the transport told it.
struct PushCause {
    std::string code;  // the service's own code ("45009"), "HTTP 503", "SMTP 535", "网络", "设置"
    // GBK: what the code means where we know it, then the service's own words in brackets.
    std::string message;

    std::string text() const;  // "45009 发送太频繁（api freq out of limit）"
};

// The service's answer to one request, judged.
struct SendVerdict {
    enum class Outcome {
        sent,
        retry,    // a refusal for rate, a network failure, a 5xx: worth another try later
        refused,  // the service will not take it as it is (a wrong key, a signature, the settings)
    };
    Outcome outcome = Outcome::sent;
    bool rateRefusal = false;
    // No request to this service before this much time has passed (a rate refusal's wait).
    std::chrono::seconds pause{0};
    PushCause cause;  // empty when sent
};

using OutgoingRequest = std::variant<FetchRequest, MailRequest>;
using ServiceAnswer = std::variant<FetchResult, MailResult>;

// What a request is built with besides the channel and the message.
struct BuildContext {
    std::int64_t unixMillis = 0;  // now, for signatures and the mail's date
    int timeoutSeconds = 10;      // the request's whole time
};

struct BuiltRequest {
    std::optional<OutgoingRequest> request;  // empty: the channel's settings do not make a request
    PushCause error;                         // why not
    // Values made for this request that must be masked like the channel's secrets (a signature).
    std::vector<std::string> secrets;
};

// One row a channel type: how a message becomes its request, how its answer is judged, and how
// often it may be sent (the services' own limits, with a second's margin so that their clock and
// ours never disagree about a window).
struct ChannelProtocol {
    ChannelType type;
    std::vector<RateWindow> limits;
    BuiltRequest (*build)(const PushChannel& channel, const PushMessage& message,
                          const BuildContext& context);
    SendVerdict (*judge)(const ServiceAnswer& answer);
};

const ChannelProtocol& protocolFor(ChannelType type);

}  // namespace qv
