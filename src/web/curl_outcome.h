#pragma once

#include "web/fetch_failure.h"

namespace qv {

// How a transfer ended, as the HTTP steps tell it apart.
enum class TransferOutcome {
    NotSent,
    SendFailed,  // not connected, handshake refused, or the request not handed over whole
    NoResponse,  // sent, but the final response's head never came whole
    BodyBroken,  // the head came, the body broke off
    Complete,
};

// What a finished libcurl transfer leaves to tell how it ended, as plain values: libcurl's own
// account and what our callbacks and our transfer loop saw. The decision over them is kept apart
// from the transfer so that every way of ending can be tried, also those that no server on
// loopback brings about (a bad CA file, a reset at the right moment, an out-of-memory).
struct TransferFacts {
    int curlCode = 0;             // the CURLcode the transfer ended with; 0 is CURLE_OK
    long osErrno = 0;             // errno of libcurl's last failed socket call (CURLINFO_OS_ERRNO)
    bool requestSent = false;     // connected, handshaken for https, and the request body handed over
    bool headComplete = false;    // the head of the response that ends the exchange came whole
    bool redirected = false;      // at least one redirect was followed
    bool tunnelRefused = false;   // a proxy answered the tunnel request with 300 or more
    bool idleTimeout = false;     // a wait for the peer passed our limit
    bool wholeTimeout = false;    // the whole exchange passed its limit
    bool tooLarge = false;        // the body passed the size limit (our body callback refused it)
    bool aborted = false;         // the caller's abort flag ended the transfer
    bool callbackFailed = false;  // one of our callbacks threw, which ended the transfer
};

// Where the code and message of a failure come from.
enum class CauseSource {
    None,      // no failure, or one we brought about ourselves: libcurl's code and text would mislead
    Callback,  // what our callback threw; no code
    Curl,      // libcurl's code and its account of the transfer
};

struct TransferCause {
    FailureKind kind = FailureKind::Unknown;
    CauseSource source = CauseSource::None;
};

// The step a transfer got to: what the engine reports as a failed send (711), a missing answer
// (712), a broken body (713) or a whole answer.
TransferOutcome transferOutcome(const TransferFacts& facts);

// Why a transfer that ended with `outcome` failed; Unknown from None when it did not fail
// (Complete) or was never made (NotSent).
TransferCause transferCause(const TransferFacts& facts, TransferOutcome outcome);

}  // namespace qv
