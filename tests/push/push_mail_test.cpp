#include "push/push_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "push_testkit.h"
#include "support/smtp_server.h"
#include "text/codepage.h"

namespace {

using namespace std::chrono_literals;
using qv::PushChannel;
using qv::utf8ToGbk;
using qv::test::SmtpServer;

PushChannel mailChannel(const std::string& scheme, const SmtpServer& server) {
    PushChannel channel;
    channel.name = utf8ToGbk("邮箱");
    channel.type = qv::ChannelType::mail;
    channel.address = scheme + "://" + server.address();
    channel.user = "bot@example.com";
    channel.password = "auth-code-1";
    channel.sender = "bot@example.com";
    channel.recipients = {"me@example.com", "you@example.com"};
    return channel;
}

// A real SMTP server with a login and TLS; the subject comes back decoded by Python's own parser.
class PushMail : public ::testing::Test {
protected:
    std::unique_ptr<qv::PushService> serviceTrusting(const SmtpServer& server) {
        qv::PushService::Sinks sinks;
        sinks.log = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_log.push_back(qv::gbkToUtf8(line));
        };
        return std::make_unique<qv::PushService>(qv::curlPushTransport(server.caFile()),
                                                 qv::systemPushClock(), sinks);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
};

TEST_F(PushMail, AHitArrivesWithItsChineseSubject) {
    struct Case {
        const char* name;
        SmtpServer::Tls tls;
        std::string scheme;
    };
    const Case cases[] = {
        {"STARTTLS on smtp://", SmtpServer::Tls::startTls, "smtp"},
        {"TLS from the start on smtps://", SmtpServer::Tls::implicit, "smtps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer server({.tls = c.tls, .rejectedRecipient = {}});
        ASSERT_TRUE(server.started());
        auto service = serviceTrusting(server);
        service->setChannels({mailChannel(c.scheme, server)});
        service->post(qv::test::hitEvent(3, "降价|缺货"));
        ASSERT_TRUE(server.waitForMessages(1, 20s));
        const SmtpServer::Received got = server.received().front();
        EXPECT_EQ(got.subject, "出现关键词：降价|缺货（序号 3）");
        EXPECT_EQ(got.from, "bot@example.com");
        EXPECT_EQ(got.to, (std::vector<std::string>{"me@example.com", "you@example.com"}));
        EXPECT_EQ(got.login, "bot@example.com");
        EXPECT_NE(got.body.find("网址：http://example.com/a\n"), std::string::npos) << got.body;
        EXPECT_NE(got.body.find("上下文：今日 【降价】 限时\n"), std::string::npos) << got.body;
        service->shutdown();
    }
    EXPECT_TRUE(m_log.empty());
}

TEST_F(PushMail, ATestSendNamesTheServersRefusalWithoutThePassword) {
    SmtpServer server({.tls = SmtpServer::Tls::startTls, .rejectedRecipient = {}});
    ASSERT_TRUE(server.started());
    auto service = serviceTrusting(server);
    PushChannel channel = mailChannel("smtp", server);
    const qv::SendRecord ok = service->sendTest(channel);
    EXPECT_EQ(qv::gbkToUtf8(ok.text), "成功");
    ASSERT_TRUE(server.waitForMessages(1, 20s));
    EXPECT_EQ(server.received().front().subject, "推送测试");

    channel.password = "wrong-code-9";
    const qv::SendRecord refused = service->sendTest(channel);
    const std::string text = qv::gbkToUtf8(refused.text);
    EXPECT_FALSE(refused.sent);
    EXPECT_TRUE(text.starts_with("SMTP 535 登录失败（用户或授权码不对）")) << text;
    EXPECT_EQ(text.find("wrong-code-9"), std::string::npos);
}

}  // namespace
