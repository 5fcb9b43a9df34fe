#include "web/curl_outcome.h"

#include <cerrno>

// Only for the names of the codes; nothing of libcurl runs here.
#include <curl/curl.h>

namespace qv {
namespace {

// The TLS handshake failed, a certificate that does not verify included.
bool isTlsFailure(int code) {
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
bool isSendFailure(int code) {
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

FailureKind kindOf(const TransferFacts& facts) {
    if (facts.callbackFailed) return FailureKind::Unexpected;
    if (facts.tooLarge) return FailureKind::TooLarge;
    if (facts.aborted) return FailureKind::Stopped;
    if (facts.idleTimeout || facts.wholeTimeout) return FailureKind::TimedOut;
    if (isTlsFailure(facts.curlCode)) return FailureKind::Tls;
    switch (facts.curlCode) {
        case CURLE_OK:
            // Ended without error, but the final head never came whole.
            return FailureKind::ClosedByPeer;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::NameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return facts.osErrno == ECONNREFUSED ? FailureKind::ConnectionRefused
                                                 : FailureKind::ConnectFailed;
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
            if (facts.osErrno == ECONNRESET || facts.osErrno == EPIPE) return FailureKind::ResetByPeer;
            return FailureKind::Unknown;
        case CURLE_OUT_OF_MEMORY:
            return FailureKind::Unexpected;
        default:
            return FailureKind::Unknown;
    }
}

}  // namespace

TransferOutcome transferOutcome(const TransferFacts& facts) {
    if (facts.curlCode == CURLE_OK) {
        return facts.headComplete ? TransferOutcome::Complete : TransferOutcome::NoResponse;
    }
    // A fetch that outlasts its whole limit is a server that did not answer in time, whatever of
    // the answer had come.
    if (facts.wholeTimeout) return TransferOutcome::NoResponse;
    if (facts.aborted || facts.idleTimeout) {
        if (!facts.requestSent) return TransferOutcome::SendFailed;
        return facts.headComplete ? TransferOutcome::BodyBroken : TransferOutcome::NoResponse;
    }
    // A proxy that refuses the tunnel answers in the server's place: its response is whole, and
    // libcurl keeps no body of it.
    if (facts.headComplete && facts.tunnelRefused) return TransferOutcome::Complete;
    // The redirect that would pass the limit is not followed: the response that asked for it, whole,
    // is the answer.
    if (facts.headComplete && facts.curlCode == CURLE_TOO_MANY_REDIRECTS) return TransferOutcome::Complete;
    if (isSendFailure(facts.curlCode)) {
        // The first response came; it is the redirect's target that failed.
        return facts.redirected ? TransferOutcome::NoResponse : TransferOutcome::SendFailed;
    }
    if (facts.headComplete) return TransferOutcome::BodyBroken;
    return facts.requestSent ? TransferOutcome::NoResponse : TransferOutcome::SendFailed;
}

TransferCause transferCause(const TransferFacts& facts, TransferOutcome outcome) {
    if (outcome == TransferOutcome::Complete || outcome == TransferOutcome::NotSent) return {};
    TransferCause cause{kindOf(facts), CauseSource::Curl};
    // A cut before the head ended leaves no body to call cut.
    if (cause.kind == FailureKind::CutBody && outcome != TransferOutcome::BodyBroken) {
        cause.kind = FailureKind::ClosedByPeer;
    }
    // Ended by us, not by libcurl: its code and text would only mislead.
    if (facts.callbackFailed) {
        cause.source = CauseSource::Callback;
    } else if (facts.tooLarge || facts.wholeTimeout) {
        cause.source = CauseSource::None;
    }
    return cause;
}

}  // namespace qv
