#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// How the connection to the mail server is protected.
enum class MailTls {
    implicit,  // TLS from the first byte (smtps://, port 465)
    startTls,  // plain first, then STARTTLS, which the server must offer (smtp://, port 587)
};

// One message to submit over SMTP. Texts are UTF-8 (addresses are ASCII in practice).
struct MailRequest {
    std::string url;   // "smtp.qq.com:465"; a scheme in front is replaced by the one `tls` needs
    std::string from;  // the envelope sender, "a@example.com"
    std::vector<std::string> recipients;
    std::string message;   // the whole RFC 5322 message, header and body, lines ended by CR LF
    std::string userName;  // empty: no login
    std::string password;
    MailTls tls = MailTls::startTls;
    int timeoutSeconds = 30;  // the whole submission; 0 or less: 30
    std::string caFile;       // trust anchors; empty means the system store
    // When set and it turns true, a submission under way ends within a fraction of a second.
    const std::atomic<bool>* abort = nullptr;
};

// Why a submission failed: libcurl's code and words, and the server's last reply when one came.
struct MailFailure {
    int curlCode = 0;
    std::string curlText;   // UTF-8, as libcurl wrote it
    int smtpCode = 0;       // 0 when the server never answered
    std::string smtpReply;  // its last refusal, or else its last reply; lines joined by " "
    bool aborted = false;   // ended through `abort`
};

struct MailResult {
    std::optional<MailFailure> failure;  // empty: the server took the message
};

// Submits one message on the calling thread with libcurl: login when a user name is given,
// certificates verified, no proxy from the environment.
MailResult sendMail(const MailRequest& request);

}  // namespace qv
