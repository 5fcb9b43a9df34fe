#include "web/curl_mail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/closed_port.h"
#include "support/smtp_server.h"

namespace {

using qv::MailRequest;
using qv::MailTls;
using qv::test::SmtpServer;

// 测试邮件 in the subject, as an encoded word.
const std::string kMessage =
    "From: bot@example.com\r\nTo: me@example.com\r\nSubject: =?UTF-8?B?5rWL6K+V6YKu5Lu2?=\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nhello\r\n";

MailRequest requestTo(const SmtpServer& server, MailTls tls) {
    MailRequest request;
    request.url = "smtp://" + server.address();
    request.from = "bot@example.com";
    request.recipients = {"me@example.com", "you@example.com"};
    request.message = kMessage;
    request.userName = "bot@example.com";
    request.password = "auth-code-1";
    request.tls = tls;
    request.timeoutSeconds = 20;
    request.caFile = server.caFile();
    return request;
}

TEST(CurlMail, SubmitsOverEitherKindOfTls) {
    struct Case {
        const char* name;
        SmtpServer::Tls server;
        MailTls client;
    };
    const Case cases[] = {
        {"STARTTLS", SmtpServer::Tls::startTls, MailTls::startTls},
        {"TLS from the start", SmtpServer::Tls::implicit, MailTls::implicit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer server({.tls = c.server, .rejectedRecipient = {}});
        ASSERT_TRUE(server.started());
        const qv::MailResult result = qv::sendMail(requestTo(server, c.client));
        ASSERT_FALSE(result.failure) << result.failure->curlText << " / " << result.failure->smtpReply;
        ASSERT_TRUE(server.waitForMessages(1, std::chrono::seconds(10)));
        const SmtpServer::Received got = server.received().front();
        EXPECT_EQ(got.from, "bot@example.com");
        EXPECT_EQ(got.to, (std::vector<std::string>{"me@example.com", "you@example.com"}));
        EXPECT_EQ(got.login, "bot@example.com");
        EXPECT_EQ(got.subject, "测试邮件");
        EXPECT_EQ(got.body, "hello\n");
    }
}

// Each failure keeps libcurl's code and, where the server answered, its reply.
TEST(CurlMail, AFailureKeepsLibcurlsCodeAndTheServersReply) {
    SmtpServer server({.rejectedRecipient = "you@example.com"});
    SmtpServer plain({.tls = SmtpServer::Tls::none, .rejectedRecipient = {}});
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(plain.started());
    struct Case {
        const char* name;
        MailRequest request;
        int curlCode;
        int smtpCode;
        std::string replyStart;
    };
    MailRequest wrongPassword = requestTo(server, MailTls::startTls);
    wrongPassword.password = "wrong";
    MailRequest rejected = requestTo(server, MailTls::startTls);
    MailRequest noTls = requestTo(plain, MailTls::startTls);
    MailRequest untrusted = requestTo(server, MailTls::startTls);
    untrusted.caFile.clear();
    MailRequest closed = requestTo(server, MailTls::startTls);
    closed.url = "smtp://127.0.0.1:" + std::to_string(qv::test::closedPort());
    const Case cases[] = {
        {"wrong password", wrongPassword, 67, 535, "535"},       // CURLE_LOGIN_DENIED
        {"recipient refused", rejected, 55, 550, "550"},         // CURLE_SEND_ERROR
        {"server without STARTTLS", noTls, 64, 0, ""},           // CURLE_USE_SSL_FAILED
        {"certificate of no trusted CA", untrusted, 60, 0, ""},  // CURLE_PEER_FAILED_VERIFICATION
        {"nobody listening", closed, 7, 0, ""},                  // CURLE_COULDNT_CONNECT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::MailResult result = qv::sendMail(c.request);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->curlCode, c.curlCode) << result.failure->curlText;
        EXPECT_FALSE(result.failure->curlText.empty());
        if (c.smtpCode != 0) {
            EXPECT_EQ(result.failure->smtpCode, c.smtpCode);
            EXPECT_EQ(result.failure->smtpReply.substr(0, c.replyStart.size()), c.replyStart)
                << result.failure->smtpReply;
        }
        EXPECT_EQ(result.failure->smtpReply.find("auth-code-1"), std::string::npos);
    }
    EXPECT_TRUE(server.received().empty());
}

// A server that takes the connection and never greets holds the submission only until the abort.
TEST(CurlMail, AnAbortEndsASubmissionThatWaits) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    MailRequest request;
    request.url = "smtp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    request.from = "bot@example.com";
    request.recipients = {"me@example.com"};
    request.message = kMessage;
    request.timeoutSeconds = 60;
    std::atomic<bool> abort{false};
    request.abort = &abort;

    const auto start = std::chrono::steady_clock::now();
    // Aborts once the submission is connected and waiting for the greeting.
    std::thread stopper([&abort, listener] {
        const int connection = accept(listener, nullptr, nullptr);
        abort = true;
        if (connection >= 0) close(connection);
    });
    const qv::MailResult result = qv::sendMail(request);
    stopper.join();
    close(listener);
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->aborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
