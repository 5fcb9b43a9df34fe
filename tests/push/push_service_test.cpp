#include "push/push_service.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "push_testkit.h"
#include "text/codepage.h"

namespace {

using namespace std::chrono_literals;
using qv::ChannelType;
using qv::PushChannel;
using qv::PushEvent;
using qv::utf8ToGbk;
using qv::test::BotOptions;
using qv::test::hitEvent;
using qv::test::HttpAnswer;
using qv::test::ServiceBot;

// Real loopback bots and the real transport; only time is the test's own, so minutes of limits and
// retries pass at once.
class PushServiceTest : public ::testing::Test {
protected:
    PushServiceTest() {
        qv::PushService::Sinks sinks;
        sinks.log = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_log.push_back(qv::gbkToUtf8(line));
        };
        sinks.failing = [this](const std::string& name, const std::string& cause) {
            std::lock_guard lock(m_mutex);
            m_alerts.push_back(qv::gbkToUtf8(name) + "：" + qv::gbkToUtf8(cause));
        };
        m_service = std::make_unique<qv::PushService>(qv::curlPushTransport(), m_clock, sinks);
    }

    BotOptions onOurClock(ChannelType type, int perMinute = 0) {
        BotOptions options;
        options.type = type;
        options.perMinute = perMinute;
        options.now = [clock = m_clock] { return clock->now(); };
        return options;
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<std::string> alerts() const {
        std::lock_guard lock(m_mutex);
        return m_alerts;
    }
    bool waitForLog(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (log().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Shuts down on another thread, moving the clock on until it returns.
    void shutDownAsTimePasses() {
        auto done = std::async(std::launch::async, [this] { m_service->shutdown(); });
        for (int i = 0; i < 200 && done.wait_for(10ms) != std::future_status::ready; ++i)
            m_clock->advance(100ms);
        ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    }

    std::shared_ptr<qv::test::ManualPushClock> m_clock = std::make_shared<qv::test::ManualPushClock>();
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<std::string> m_alerts;
    std::unique_ptr<qv::PushService> m_service;
};

HttpAnswer status(int code, const std::string& reason) {
    HttpAnswer answer;
    answer.status = code;
    answer.reason = reason;
    answer.contentType = "text/html";
    answer.body = "<html>" + reason + "</html>";
    return answer;
}

std::string serialMark(int serial) { return "（序号 " + std::to_string(serial) + "）"; }

// 50 hits within 5 seconds to a bot that takes 20 a minute: the first 20 go as they come, the other
// 30 wait for the minute to pass and go as one message; every serial arrives, nothing is refused.
TEST_F(PushServiceTest, ABurstIsMergedInsteadOfRefusedOrLost) {
    ServiceBot bot(onOurClock(ChannelType::weCom, 20));
    m_service->setChannels({bot.channel("群")});
    for (int serial = 1; serial <= 50; ++serial) {
        m_service->post(hitEvent(serial));
        if (serial <= 20) {
            ASSERT_TRUE(bot.waitForRequests(static_cast<std::size_t>(serial)));
        }
        m_clock->advance(100ms);
    }
    m_clock->advance(61s);
    ASSERT_TRUE(bot.waitForRequests(21));

    const std::vector<qv::test::BotMessage> got = bot.messages();
    ASSERT_EQ(got.size(), 21u);
    for (int serial = 1; serial <= 21; ++serial) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(got[serial - 1].problem, "");
        EXPECT_NE(got[serial - 1].title.find(serialMark(serial)), std::string::npos) << got[serial - 1].title;
    }
    EXPECT_NE(got[20].text.find("另有 29 条命中："), std::string::npos);
    for (int serial = 22; serial <= 50; ++serial) {
        EXPECT_NE(got[20].text.find("序号 " + std::to_string(serial) + "：降价"), std::string::npos)
            << serial;
    }
    EXPECT_TRUE(log().empty());
}

// A 5xx is tried again after 1, 5 and 30 seconds; the fourth failure is logged with the service's
// words and the serials it leaves unsent, and the third failure in a row raises one alert.
TEST_F(PushServiceTest, AFailingServiceIsTriedFourTimesThenLogged) {
    ServiceBot bot(onOurClock(ChannelType::weCom));
    for (int i = 0; i < 4; ++i) bot.answerNext(status(503, "Service Unavailable"));
    m_service->setChannels({bot.channel("群")});
    m_service->post(hitEvent(7));
    ASSERT_TRUE(bot.waitForRequests(1));
    ASSERT_TRUE(m_clock->waitForTimedWait());
    m_clock->advance(999ms);
    EXPECT_FALSE(bot.waitForRequests(2, 100ms));
    m_clock->advance(1ms);
    ASSERT_TRUE(bot.waitForRequests(2));
    ASSERT_TRUE(m_clock->waitForTimedWait());
    m_clock->advance(5s);
    ASSERT_TRUE(bot.waitForRequests(3));
    ASSERT_TRUE(m_clock->waitForTimedWait());
    m_clock->advance(30s);
    ASSERT_TRUE(bot.waitForRequests(4));

    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log(), std::vector<std::string>{
                         "推送失败：群：HTTP 503 服务器出错（Service Unavailable）（未推送：序号 7）"});
    EXPECT_EQ(alerts(), std::vector<std::string>{"群：HTTP 503 服务器出错（Service Unavailable）"});
    const std::optional<qv::SendRecord> last = m_service->lastResult(utf8ToGbk("群"));
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->sent);
}

// The service's refusal for rate holds the channel as long as the service asks (a minute for
// 企业微信), beyond the first retry's second.
TEST_F(PushServiceTest, ARefusalForRateWaitsAsLongAsTheServiceSays) {
    ServiceBot bot(onOurClock(ChannelType::weCom));
    HttpAnswer tooFast;
    tooFast.body = R"({"errcode":45009,"errmsg":"api freq out of limit"})";
    bot.answerNext(tooFast);
    m_service->setChannels({bot.channel("群")});
    m_service->post(hitEvent(3));
    ASSERT_TRUE(bot.waitForRequests(1));
    ASSERT_TRUE(m_clock->waitForTimedWait());
    m_clock->advance(59s);
    EXPECT_FALSE(bot.waitForRequests(2, 100ms));
    m_clock->advance(1s);
    ASSERT_TRUE(bot.waitForRequests(2));
    EXPECT_EQ(bot.taken(), 1u);
    EXPECT_TRUE(log().empty());
}

TEST_F(PushServiceTest, AnEventGoesOnlyWhereItsTaskRoutesIt) {
    ServiceBot first(onOurClock(ChannelType::weCom));
    ServiceBot second(onOurClock(ChannelType::bark));
    ServiceBot off(onOurClock(ChannelType::bark));
    PushChannel disabled = off.channel("丙");
    disabled.enabled = false;
    m_service->setChannels({first.channel("甲"), second.channel("乙"), disabled});

    const auto post = [this](int serial, const std::string& routing) {
        PushEvent event = hitEvent(serial);
        event.routing = utf8ToGbk(routing);
        m_service->post(event);
    };
    post(1, "乙");
    ASSERT_TRUE(second.waitForRequests(1));
    post(2, "");
    ASSERT_TRUE(first.waitForRequests(1));
    ASSERT_TRUE(second.waitForRequests(2));
    post(3, "无");
    post(4, " 甲 | 丁 ");
    ASSERT_TRUE(first.waitForRequests(2));
    post(5, "丁");
    post(6, "丙");
    post(7, "甲");
    ASSERT_TRUE(first.waitForRequests(3));

    const auto serials = [](const ServiceBot& bot) {
        std::vector<std::string> titles;
        for (const qv::test::BotMessage& message : bot.messages()) {
            titles.push_back(message.title.substr(message.title.find("（")));
        }
        return titles;
    };
    EXPECT_EQ(serials(first), (std::vector<std::string>{serialMark(2), serialMark(4), serialMark(7)}));
    EXPECT_EQ(serials(second), (std::vector<std::string>{serialMark(1), serialMark(2)}));
    EXPECT_TRUE(off.messages().empty());
    EXPECT_EQ(log(), std::vector<std::string>{"推送失败：丁：没有这个推送通道"});
}

TEST_F(PushServiceTest, AChannelTakesOnlyTheKindsOfEventItIsFor) {
    ServiceBot bot(onOurClock(ChannelType::ntfy));
    PushChannel alerts = bot.channel("告警");
    alerts.events = qv::EventSet{false, true, false};
    m_service->setChannels({alerts});
    m_service->post(hitEvent(1));
    PushEvent failing;
    failing.kind = PushEvent::Kind::failing;
    failing.serial = 4;
    failing.url = "http://example.com/b";
    failing.status = utf8ToGbk("异常：连接被拒绝");
    m_service->post(failing);
    ASSERT_TRUE(bot.waitForRequests(1));
    ASSERT_EQ(bot.messages().size(), 1u);
    EXPECT_EQ(bot.messages()[0].title, "检测连续失败（序号 4）");
}

// The key in the address, the signature secret and the signature appear in no log line, alert or
// result: only 推送.ini holds them.
TEST_F(PushServiceTest, NoSecretReachesTheLog) {
    BotOptions options = onOurClock(ChannelType::dingTalk);
    options.secret = "SECright-0001";
    ServiceBot bot(options);
    PushChannel channel = bot.channel("钉钉群");
    channel.secret = "SECwrong-0002";
    m_service->setChannels({channel});
    m_service->post(hitEvent(1));
    ASSERT_TRUE(waitForLog(1));
    const std::string line = log().front();
    EXPECT_TRUE(line.starts_with("推送失败：钉钉群：310000 安全设置校验未通过")) << line;
    const std::string result = qv::gbkToUtf8(m_service->lastResult(utf8ToGbk("钉钉群"))->text);
    for (const std::string& text : {line, result}) {
        EXPECT_EQ(text.find("k3y-0123456789abcdef"), std::string::npos) << text;
        EXPECT_EQ(text.find("SECwrong"), std::string::npos) << text;
        EXPECT_EQ(text.find("sign="), std::string::npos) << text;
    }
}

// At shutdown what waits gets one more try within the 5 seconds, as one message; what cannot go in
// that time is logged as not sent.
TEST_F(PushServiceTest, ShutdownTriesWhatWaitsOnceMoreWithinFiveSeconds) {
    ServiceBot retrying(onOurClock(ChannelType::weCom));
    retrying.answerNext(status(502, "Bad Gateway"));
    ServiceBot limited(onOurClock(ChannelType::weCom, 20));
    ServiceBot silent(onOurClock(ChannelType::bark));
    HttpAnswer never;
    never.never = true;
    silent.answerNext(never);
    m_service->setChannels({retrying.channel("重试"), limited.channel("限流"), silent.channel("无声")});

    PushEvent toRetrying = hitEvent(1);
    toRetrying.routing = utf8ToGbk("重试");
    m_service->post(toRetrying);
    ASSERT_TRUE(retrying.waitForRequests(1));
    for (int serial = 1; serial <= 21; ++serial) {
        PushEvent event = hitEvent(serial);
        event.routing = utf8ToGbk("限流");
        m_service->post(event);
        if (serial <= 20) {
            ASSERT_TRUE(limited.waitForRequests(static_cast<std::size_t>(serial)));
        }
    }
    PushEvent toSilent = hitEvent(30);
    toSilent.routing = utf8ToGbk("无声");
    m_service->post(toSilent);
    ASSERT_TRUE(silent.waitForRequests(1));

    shutDownAsTimePasses();
    ASSERT_TRUE(retrying.waitForRequests(2));
    EXPECT_EQ(retrying.taken(), 1u);
    EXPECT_EQ(limited.messages().size(), 20u);
    std::vector<std::string> lines = log();
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u);
    // The silent bot's request is cut short at the deadline, and its message is left unsent.
    EXPECT_EQ(lines[0], "推送未发送：无声：程序退出时仍未发出（未推送：序号 30）");
    EXPECT_EQ(lines[1], "推送未发送：限流：程序退出时仍未发出（未推送：序号 21）");
}

TEST_F(PushServiceTest, ARemovedChannelLogsWhatWaitedInIt) {
    ServiceBot bot(onOurClock(ChannelType::weCom, 1));
    ServiceBot other(onOurClock(ChannelType::bark));
    m_service->setChannels({bot.channel("群"), other.channel("手机")});
    PushEvent first = hitEvent(1);
    first.routing = utf8ToGbk("群");
    m_service->post(first);
    // Once its answer is in: a request under way when its channel goes is cut short.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!m_service->lastResult(utf8ToGbk("群")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(m_service->lastResult(utf8ToGbk("群")));
    PushEvent second = hitEvent(2);
    second.routing = utf8ToGbk("群");
    m_service->post(second);
    m_service->setChannels({other.channel("手机")});
    ASSERT_TRUE(waitForLog(1));
    EXPECT_EQ(log(), std::vector<std::string>{"推送未发送：群：推送通道已删除或停用（未推送：序号 2）"});
    m_service->post(hitEvent(3));
    ASSERT_TRUE(other.waitForRequests(1));
}

TEST_F(PushServiceTest, ATestSendSaysSuccessOrTheServicesCodeInChinese) {
    ServiceBot bot(onOurClock(ChannelType::weCom, 20));
    const PushChannel channel = bot.channel("群");
    EXPECT_EQ(qv::gbkToUtf8(m_service->sendTest(channel).text), "成功");
    EXPECT_EQ(bot.messages().back().title, "推送测试");

    HttpAnswer badKey;
    badKey.body = R"({"errcode":93000,"errmsg":"invalid webhook url"})";
    bot.answerNext(badKey);
    const qv::SendRecord refused = m_service->sendTest(channel);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(qv::gbkToUtf8(refused.text),
              "93000 Webhook 地址无效（key 不对或机器人已删除）（invalid webhook url）");
    EXPECT_EQ(qv::gbkToUtf8(m_service->lastResult(channel.name)->text), qv::gbkToUtf8(refused.text));

    // A running channel lends its limit: a test never pushes the bot past it.
    m_service->setChannels({channel});
    for (int serial = 1; serial <= 18; ++serial) {
        m_service->post(hitEvent(serial));
        ASSERT_TRUE(bot.waitForRequests(static_cast<std::size_t>(serial) + 2));
    }
    const qv::SendRecord held = m_service->sendTest(channel);
    EXPECT_EQ(qv::gbkToUtf8(held.text), "发送太频繁，请 61 秒后再试");
    EXPECT_EQ(bot.messages().size(), 20u);
}

}  // namespace
