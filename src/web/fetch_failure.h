#pragma once

#include <string>

namespace qv {

// The step of a fetch that failed; each has its numbered status text.
enum class FetchStep {
    Platform,    // 700
    Address,     // 701
    Session,     // 702
    Connection,  // 703
    Request,     // 704
    Settings,    // 705-710: time limits, credentials, options, header lines
    Send,        // 711: resolving, connecting, the TLS handshake, sending
    Receive,     // 712: waiting for the response's head
    Read,        // 713 and the size limit: reading the body
};

// What went wrong, as far as the platform can tell.
enum class FailureKind {
    Unknown,            // the step failed and the platform says no more
    NameNotResolved,    // the host (or proxy) name has no address
    ConnectionRefused,  // nothing listens at that address and port
    ConnectFailed,      // no connection for another reason (unreachable network, say)
    TimedOut,           // a wait for the peer, or the whole fetch, went past its limit
    Tls,                // the TLS handshake failed or the certificate did not verify
    ResetByPeer,        // the peer reset the connection
    ClosedByPeer,       // the peer closed the connection before a whole response head
    NotHttp,            // the answer is no HTTP response
    CutBody,            // the body ended before its length or its last chunk
    TooLarge,           // the body went past the size limit
    Stopped,            // the run was stopped
    Unexpected,         // a failure of the program itself (memory, say)
};

// What a platform can tell about a failure: the kind, and its own code and message (libcurl's
// CURLcode and error text); 0 and empty when it has none.
struct PlatformFailure {
    FailureKind kind = FailureKind::Unknown;
    int code = 0;
    std::string message;  // UTF-8, as the platform wrote it
};

// Why a fetch failed: the step, and what the platform told of it.
struct FetchFailure {
    FetchStep step = FetchStep::Platform;
    FailureKind kind = FailureKind::Unknown;
    int platformCode = 0;
    std::string message;  // UTF-8
};

// The failure as one line of GBK text for people: "原因：连接被拒绝，步骤：发送请求，代码 7：…".
std::string failureText(const FetchFailure& failure);

}  // namespace qv
