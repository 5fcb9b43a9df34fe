// How a libcurl transfer ended, decided from its facts alone: every way of ending, also those that
// no server on loopback brings about (a bad CA file, a reset at a given moment, memory that runs
// short), with the step that failed and the cause the user is shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <curl/curl.h>

#include "web/curl_outcome.h"

namespace qv {
namespace {

using enum TransferOutcome;
using enum FailureKind;
using enum CauseSource;

struct Case {
    const char* name;
    TransferFacts facts;
    TransferOutcome outcome;
    FailureKind kind;
    CauseSource source;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransferOutcome outcome = transferOutcome(c.facts);
        EXPECT_EQ(outcome, c.outcome);
        const TransferCause cause = transferCause(c.facts, outcome);
        EXPECT_EQ(cause.kind, c.kind);
        EXPECT_EQ(cause.source, c.source);
    }
}

TEST(CurlOutcome, AWholeAnswerAndWhatPassesForOne) {
    expectCases({
        {"a whole response",
         {.curlCode = CURLE_OK, .requestSent = true, .headComplete = true},
         Complete,
         Unknown,
         None},
        {"ended without error before the final head came whole",
         {.curlCode = CURLE_OK, .requestSent = true},
         NoResponse,
         ClosedByPeer,
         Curl},
        // The proxy's own answer (407, 403) stands in the server's place.
        {"a proxy refused the tunnel",
         {.curlCode = CURLE_RECV_ERROR, .headComplete = true, .tunnelRefused = true},
         Complete,
         Unknown,
         None},
        {"a refused tunnel whose answer broke off",
         {.curlCode = CURLE_RECV_ERROR, .tunnelRefused = true},
         SendFailed,
         Unknown,
         Curl},
        {"one redirect too many: the answer that asked for it",
         {.curlCode = CURLE_TOO_MANY_REDIRECTS,
          .requestSent = true,
          .headComplete = true,
          .redirected = true},
         Complete,
         Unknown,
         None},
        {"one redirect too many, that answer not whole",
         {.curlCode = CURLE_TOO_MANY_REDIRECTS, .requestSent = true, .redirected = true},
         NoResponse,
         Unknown,
         Curl},
    });
}

TEST(CurlOutcome, TimeLimitsAtEachPhase) {
    const int timedOut = CURLE_OPERATION_TIMEDOUT;
    expectCases({
        {"libcurl's connect limit", {.curlCode = timedOut}, SendFailed, TimedOut, Curl},
        {"libcurl's connect limit at a redirect's target",
         {.curlCode = timedOut, .requestSent = true, .redirected = true},
         NoResponse,
         TimedOut,
         Curl},
        {"idle while the request body went out",
         {.curlCode = timedOut, .idleTimeout = true},
         SendFailed,
         TimedOut,
         Curl},
        {"idle waiting for the head",
         {.curlCode = timedOut, .requestSent = true, .idleTimeout = true},
         NoResponse,
         TimedOut,
         Curl},
        {"idle in the body",
         {.curlCode = timedOut, .requestSent = true, .headComplete = true, .idleTimeout = true},
         BodyBroken,
         TimedOut,
         Curl},
        // Ours, not libcurl's: its code and text would tell of a wait that never ran out.
        {"the whole limit while the head came",
         {.curlCode = timedOut, .requestSent = true, .wholeTimeout = true},
         NoResponse,
         TimedOut,
         None},
        {"the whole limit while the body came: still no answer in time",
         {.curlCode = timedOut, .requestSent = true, .headComplete = true, .wholeTimeout = true},
         NoResponse,
         TimedOut,
         None},
        {"the whole limit before the request went out",
         {.curlCode = timedOut, .wholeTimeout = true},
         NoResponse,
         TimedOut,
         None},
    });
}

TEST(CurlOutcome, EndedByUs) {
    const int aborted = CURLE_ABORTED_BY_CALLBACK;
    const int writeError = CURLE_WRITE_ERROR;
    expectCases({
        {"stopped before the request went out",
         {.curlCode = aborted, .aborted = true},
         SendFailed,
         Stopped,
         Curl},
        {"stopped waiting for the head",
         {.curlCode = aborted, .requestSent = true, .aborted = true},
         NoResponse,
         Stopped,
         Curl},
        {"stopped in the body",
         {.curlCode = aborted, .requestSent = true, .headComplete = true, .aborted = true},
         BodyBroken,
         Stopped,
         Curl},
        {"the body past the size limit",
         {.curlCode = writeError, .requestSent = true, .headComplete = true, .tooLarge = true},
         BodyBroken,
         TooLarge,
         None},
        {"a callback threw in the body",
         {.curlCode = writeError, .requestSent = true, .headComplete = true, .callbackFailed = true},
         BodyBroken,
         Unexpected,
         Callback},
        {"a callback threw in the head",
         {.curlCode = writeError, .requestSent = true, .callbackFailed = true},
         NoResponse,
         Unexpected,
         Callback},
        {"a throw counts before the size limit",
         {.curlCode = writeError,
          .requestSent = true,
          .headComplete = true,
          .tooLarge = true,
          .callbackFailed = true},
         BodyBroken,
         Unexpected,
         Callback},
    });
}

TEST(CurlOutcome, BeforeTheRequestIsOnTheWire) {
    expectCases({
        {"host name not resolved",
         {.curlCode = CURLE_COULDNT_RESOLVE_HOST},
         SendFailed,
         NameNotResolved,
         Curl},
        {"proxy name not resolved",
         {.curlCode = CURLE_COULDNT_RESOLVE_PROXY},
         SendFailed,
         NameNotResolved,
         Curl},
        {"connection refused",
         {.curlCode = CURLE_COULDNT_CONNECT, .osErrno = ECONNREFUSED},
         SendFailed,
         ConnectionRefused,
         Curl},
        {"network unreachable",
         {.curlCode = CURLE_COULDNT_CONNECT, .osErrno = ENETUNREACH},
         SendFailed,
         ConnectFailed,
         Curl},
        {"a redirect's target refused",
         {.curlCode = CURLE_COULDNT_CONNECT,
          .osErrno = ECONNREFUSED,
          .requestSent = true,
          .redirected = true},
         NoResponse,
         ConnectionRefused,
         Curl},
        {"CA file unreadable", {.curlCode = CURLE_SSL_CACERT_BADFILE}, SendFailed, Tls, Curl},
        {"certificate not verified", {.curlCode = CURLE_PEER_FAILED_VERIFICATION}, SendFailed, Tls, Curl},
        {"a redirect's target with a bad certificate",
         {.curlCode = CURLE_PEER_FAILED_VERIFICATION, .requestSent = true, .redirected = true},
         NoResponse,
         Tls,
         Curl},
        {"reset while sending",
         {.curlCode = CURLE_SEND_ERROR, .osErrno = ECONNRESET},
         SendFailed,
         ResetByPeer,
         Curl},
        {"broken pipe while sending",
         {.curlCode = CURLE_SEND_ERROR, .osErrno = EPIPE},
         SendFailed,
         ResetByPeer,
         Curl},
        {"send failed for another cause",
         {.curlCode = CURLE_SEND_ERROR, .osErrno = ENOBUFS},
         SendFailed,
         Unknown,
         Curl},
        {"malformed address", {.curlCode = CURLE_URL_MALFORMAT}, SendFailed, Unknown, Curl},
        {"the transfer could not start", {.curlCode = CURLE_FAILED_INIT}, SendFailed, Unknown, Curl},
        {"memory short before sending", {.curlCode = CURLE_OUT_OF_MEMORY}, SendFailed, Unexpected, Curl},
        {"an error of the receiving side before the request went out",
         {.curlCode = CURLE_RECV_ERROR},
         SendFailed,
         Unknown,
         Curl},
    });
}

TEST(CurlOutcome, AfterTheRequestWentOut) {
    expectCases({
        {"reset waiting for the head",
         {.curlCode = CURLE_RECV_ERROR, .osErrno = ECONNRESET, .requestSent = true},
         NoResponse,
         ResetByPeer,
         Curl},
        {"reset in the body",
         {.curlCode = CURLE_RECV_ERROR, .osErrno = ECONNRESET, .requestSent = true, .headComplete = true},
         BodyBroken,
         ResetByPeer,
         Curl},
        {"receive failed for another cause",
         {.curlCode = CURLE_RECV_ERROR, .osErrno = EIO, .requestSent = true},
         NoResponse,
         Unknown,
         Curl},
        {"closed without a byte of answer",
         {.curlCode = CURLE_GOT_NOTHING, .requestSent = true},
         NoResponse,
         ClosedByPeer,
         Curl},
        {"a body shorter than announced",
         {.curlCode = CURLE_PARTIAL_FILE, .requestSent = true, .headComplete = true},
         BodyBroken,
         CutBody,
         Curl},
        // Nothing of a body came, so nothing was cut: the peer closed before a whole head.
        {"cut before the head ended",
         {.curlCode = CURLE_PARTIAL_FILE, .requestSent = true},
         NoResponse,
         ClosedByPeer,
         Curl},
        {"an answer that is no HTTP",
         {.curlCode = CURLE_WEIRD_SERVER_REPLY, .requestSent = true},
         NoResponse,
         NotHttp,
         Curl},
        {"an HTTP/0.9 answer",
         {.curlCode = CURLE_UNSUPPORTED_PROTOCOL, .requestSent = true},
         NoResponse,
         NotHttp,
         Curl},
        {"a redirect to another scheme",
         {.curlCode = CURLE_UNSUPPORTED_PROTOCOL, .requestSent = true, .redirected = true},
         NoResponse,
         NotHttp,
         Curl},
        {"a header line past libcurl's bound",
         {.curlCode = CURLE_OUT_OF_MEMORY, .requestSent = true},
         NoResponse,
         Unexpected,
         Curl},
        {"another failure in the body",
         {.curlCode = CURLE_BAD_CONTENT_ENCODING, .requestSent = true, .headComplete = true},
         BodyBroken,
         Unknown,
         Curl},
    });
}

TEST(CurlOutcome, EveryTlsFailureIsATlsCauseBeforeSending) {
    for (const CURLcode code :
         {CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CERTPROBLEM, CURLE_SSL_CIPHER,
          CURLE_SSL_CACERT_BADFILE, CURLE_SSL_CRL_BADFILE, CURLE_SSL_ISSUER_ERROR,
          CURLE_SSL_PINNEDPUBKEYNOTMATCH, CURLE_SSL_INVALIDCERTSTATUS, CURLE_SSL_ENGINE_NOTFOUND,
          CURLE_SSL_ENGINE_SETFAILED, CURLE_SSL_ENGINE_INITFAILED}) {
        SCOPED_TRACE(testing::Message() << "CURLcode " << static_cast<int>(code));
        const TransferFacts facts{.curlCode = code};
        EXPECT_EQ(transferOutcome(facts), SendFailed);
        EXPECT_EQ(transferCause(facts, SendFailed).kind, Tls);
    }
}

// What the facts would call a failure is none when the transfer was not made or came out whole.
TEST(CurlOutcome, NoCauseWithoutAFailure) {
    const TransferFacts facts{.curlCode = CURLE_RECV_ERROR, .osErrno = ECONNRESET, .callbackFailed = true};
    for (const TransferOutcome outcome : {NotSent, Complete}) {
        const TransferCause cause = transferCause(facts, outcome);
        EXPECT_EQ(cause.kind, Unknown);
        EXPECT_EQ(cause.source, None);
    }
}

}  // namespace
}  // namespace qv
