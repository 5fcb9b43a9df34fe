#include "push/channel_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "push/push_delivery.h"
#include "push/push_transport.h"
#include "push_testkit.h"
#include "support/closed_port.h"
#include "text/codepage.h"

namespace {

using namespace std::chrono_literals;
using qv::ChannelType;
using qv::PushChannel;
using qv::SendVerdict;
using qv::utf8ToGbk;
using qv::test::BotOptions;
using qv::test::HttpAnswer;
using qv::test::ServiceBot;
using Outcome = SendVerdict::Outcome;

class ServiceProtocols : public ::testing::Test {
protected:
    SendVerdict send(const PushChannel& channel, const std::vector<qv::PushEvent>& events) {
        return qv::deliver(m_transport, *m_clock, channel, qv::composeMessage(events), 10, m_abort);
    }
    SendVerdict sendHit(const PushChannel& channel) {
        return send(channel, {qv::test::hitEvent(3, "降价|缺货")});
    }

    qv::PushTransport m_transport = qv::curlPushTransport();
    std::shared_ptr<qv::PushClock> m_clock = qv::systemPushClock();
    std::atomic<bool> m_abort{false};
};

BotOptions bot(ChannelType type, std::string secret = {}) {
    BotOptions options;
    options.type = type;
    options.secret = std::move(secret);
    return options;
}

// Each service gets its own JSON (or form), in UTF-8, with its key where it looks for it and its
// signature where it wants one; the bot checks all that and takes the message.
TEST_F(ServiceProtocols, EachServiceTakesAHitInItsOwnForm) {
    struct Case {
        const char* name;
        BotOptions options;
        bool titleOwn;  // the service shows a title of its own (else it leads the text)
        bool link;      // the page opens from the message
    };
    BotOptions keyword = bot(ChannelType::dingTalk);
    keyword.keyword = "出现关键词";
    const Case cases[] = {
        {"企业微信", bot(ChannelType::weCom), false, true},
        {"钉钉 加签", bot(ChannelType::dingTalk, "SEC0123456789abcdef"), true, true},
        {"钉钉 关键词", keyword, true, true},
        {"飞书 签名", bot(ChannelType::feishu, "feishu-secret"), true, true},
        {"PushPlus", bot(ChannelType::pushPlus), true, false},
        {"Server酱", bot(ChannelType::serverChan), true, true},
        {"Bark", bot(ChannelType::bark), true, true},
        {"ntfy with a token", bot(ChannelType::ntfy, "tk_access"), true, true},
        {"Telegram", bot(ChannelType::telegram), false, false},
        {"Webhook", bot(ChannelType::webhook), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceBot service(c.options);
        const SendVerdict verdict = sendHit(service.channel("群"));
        EXPECT_EQ(verdict.outcome, Outcome::sent) << qv::gbkToUtf8(verdict.cause.text());
        const std::vector<qv::test::BotMessage> got = service.messages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].problem, "");
        const std::string title = "出现关键词：降价|缺货（序号 3）";
        if (c.titleOwn) {
            EXPECT_EQ(got[0].title, title);
        } else {
            EXPECT_NE(got[0].text.find(title), std::string::npos) << got[0].text;
        }
        EXPECT_NE(got[0].text.find("http://example.com/a"), std::string::npos) << got[0].text;
        EXPECT_NE(got[0].text.find("今日 【降价】 限时"), std::string::npos) << got[0].text;
        EXPECT_NE(got[0].text.find("2026-12-13 04:05:06"), std::string::npos) << got[0].text;
        if (c.link) {
            EXPECT_EQ(got[0].link, "http://example.com/a");
        }
    }
}

// A wrong secret is the service's refusal with its code, never HTTP 200 taken for success; the
// cause names the code and what it means, and holds neither the secret nor the signature.
TEST_F(ServiceProtocols, AWrongSignatureIsTheServicesRefusal) {
    struct Case {
        const char* name;
        ChannelType type;
        std::string code;
    };
    const Case cases[] = {{"钉钉", ChannelType::dingTalk, "310000"}, {"飞书", ChannelType::feishu, "19021"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceBot service(bot(c.type, "SECright-0001"));
        PushChannel channel = service.channel("群");
        channel.secret = "SECwrong-0002";
        const SendVerdict verdict = sendHit(channel);
        EXPECT_EQ(verdict.outcome, Outcome::refused);
        EXPECT_EQ(verdict.cause.code, c.code);
        const std::string text = qv::gbkToUtf8(verdict.cause.text());
        EXPECT_NE(text.find("签名"), std::string::npos) << text;
        EXPECT_EQ(text.find("SECwrong"), std::string::npos);
        EXPECT_EQ(text.find("k3y-0123456789abcdef"), std::string::npos);
    }
}

HttpAnswer answer(int status, const std::string& body, const std::string& extraHeaders = {}) {
    HttpAnswer a;
    a.status = status;
    a.reason = status == 200   ? "OK"
               : status == 429 ? "Too Many Requests"
               : status >= 500 ? "Bad Gateway"
                               : "Refused";
    a.body = body;
    a.extraHeaders = extraHeaders;
    return a;
}

// The services' refusals as they send them, each read as what it means: a refusal for rate with the
// pause the service asks for, a lasting refusal, or a failure worth another try.
TEST_F(ServiceProtocols, EachServicesAnswerIsReadAsItMeansIt) {
    struct Case {
        const char* name;
        ChannelType type;
        HttpAnswer answer;
        Outcome outcome;
        std::string code;
        std::string words;  // part of the cause, UTF-8
        std::chrono::seconds pause;
    };
    const Case cases[] = {
        {"企业微信 bad key", ChannelType::weCom,
         answer(200, R"({"errcode":93000,"errmsg":"invalid webhook url"})"), Outcome::refused, "93000",
         "Webhook 地址无效", 0s},
        {"企业微信 too fast", ChannelType::weCom,
         answer(200, R"({"errcode":45009,"errmsg":"api freq out of limit"})"), Outcome::retry, "45009",
         "发送太频繁", 60s},
        {"企业微信 busy", ChannelType::weCom, answer(200, R"({"errcode":-1,"errmsg":"system busy"})"),
         Outcome::retry, "-1", "system busy", 0s},
        {"钉钉 too fast", ChannelType::dingTalk,
         answer(200, R"({"errcode":130101,"errmsg":"send too fast"})"), Outcome::retry, "130101",
         "停用 10 分钟", 600s},
        {"钉钉 keyword", ChannelType::dingTalk,
         answer(200, R"({"errcode":310000,"errmsg":"keywords not in content"})"), Outcome::refused, "310000",
         "关键词", 0s},
        {"飞书 too fast", ChannelType::feishu, answer(200, R"({"code":11232,"msg":"frequency limited"})"),
         Outcome::retry, "11232", "发送太频繁", 60s},
        {"飞书 older success form", ChannelType::feishu,
         answer(200, R"({"StatusCode":0,"StatusMessage":"success"})"), Outcome::sent, "", "", 0s},
        {"PushPlus restricted", ChannelType::pushPlus,
         answer(200, R"({"code":900,"msg":"用户账号使用受限"})"), Outcome::retry, "900", "账号暂被限制",
         3600s},
        {"PushPlus bad token", ChannelType::pushPlus, answer(200, R"({"code":903,"msg":"无效的用户token"})"),
         Outcome::refused, "903", "token 无效", 0s},
        {"Server酱 daily quota", ChannelType::serverChan,
         answer(200, R"({"code":40001,"message":"超过当天的发送次数限制[5]"})"), Outcome::retry, "40001",
         "次数", 3600s},
        {"Bark unknown device", ChannelType::bark,
         answer(400, R"({"code":400,"message":"failed to get device token"})"), Outcome::refused, "400",
         "设备 key 无效", 0s},
        {"ntfy forbidden", ChannelType::ntfy, answer(403, R"({"code":40301,"http":403,"error":"forbidden"})"),
         Outcome::refused, "40301", "无权发布", 0s},
        {"ntfy too many", ChannelType::ntfy,
         answer(429, R"({"code":42901,"http":429,"error":"limit reached"})", "Retry-After: 12\r\n"),
         Outcome::retry, "42901", "发送太频繁", 12s},
        {"Telegram too many", ChannelType::telegram,
         answer(429, R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 7",)"
                     R"("parameters":{"retry_after":7}})"),
         Outcome::retry, "429", "retry after 7", 7s},
        {"Telegram chat not found", ChannelType::telegram,
         answer(400, R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})"),
         Outcome::refused, "400", "chat_id", 0s},
        {"a gateway's 502", ChannelType::weCom, answer(502, "<html>bad gateway</html>"), Outcome::retry,
         "HTTP 502", "服务器出错", 0s},
        {"a portal's page with 200", ChannelType::weCom, answer(200, "<html>login first</html>"),
         Outcome::refused, "HTTP 200", "答复无法识别", 0s},
        {"Webhook that says no", ChannelType::webhook, answer(200, R"({"errcode":7,"errmsg":"no"})"),
         Outcome::refused, "7", "对方拒收", 0s},
        {"Webhook 204", ChannelType::webhook, answer(204, ""), Outcome::sent, "", "", 0s},
        {"Webhook 404", ChannelType::webhook, answer(404, "missing"), Outcome::refused, "HTTP 404", "", 0s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceBot service(bot(c.type));
        service.answerNext(c.answer);
        const SendVerdict verdict = sendHit(service.channel("群"));
        EXPECT_EQ(verdict.outcome, c.outcome);
        EXPECT_EQ(verdict.cause.code, c.code);
        EXPECT_NE(qv::gbkToUtf8(verdict.cause.message).find(c.words), std::string::npos)
            << qv::gbkToUtf8(verdict.cause.message);
        EXPECT_EQ(verdict.pause, c.pause);
        EXPECT_EQ(verdict.rateRefusal, c.pause > 0s);
    }
}

TEST_F(ServiceProtocols, NoAnswerAtAllIsANetworkFailureWorthAnotherTry) {
    ServiceBot service(bot(ChannelType::weCom));
    PushChannel channel = service.channel("群");
    channel.address = utf8ToGbk("http://127.0.0.1:" + std::to_string(qv::test::closedPort()) +
                                "/cgi-bin/webhook/send?key=k3y-0123456789abcdef");
    const SendVerdict verdict = sendHit(channel);
    EXPECT_EQ(verdict.outcome, Outcome::retry);
    EXPECT_EQ(verdict.cause.code, utf8ToGbk("网络"));
    EXPECT_NE(qv::gbkToUtf8(verdict.cause.message).find("连接被拒绝"), std::string::npos);
}

TEST_F(ServiceProtocols, SettingsThatMakeNoRequestAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        ChannelType type;
        std::string address;
    };
    const Case cases[] = {
        {"企业微信 without its key", ChannelType::weCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send"},
        {"钉钉 without its token", ChannelType::dingTalk, "https://oapi.dingtalk.com/robot/send"},
        {"Telegram without chat_id", ChannelType::telegram, "https://api.telegram.org/bot1:x/sendMessage"},
        {"no scheme", ChannelType::bark, "api.day.app/key"},
        {"e-mail over http", ChannelType::mail, "http://smtp.qq.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushChannel channel;
        channel.type = c.type;
        channel.address = c.address;
        const SendVerdict verdict = sendHit(channel);
        EXPECT_EQ(verdict.outcome, Outcome::refused);
        EXPECT_EQ(verdict.cause.code, utf8ToGbk("设置"));
    }
}

// A message longer than a service takes is cut to its limit on a character boundary, and says so.
TEST_F(ServiceProtocols, ALongMessageIsCutToEachServicesLimit) {
    std::vector<qv::PushEvent> events;
    for (int i = 1; i <= 300; ++i) {
        events.push_back(
            qv::test::hitEvent(i, "降价第" + std::to_string(i) + "场|" + std::string(1200, 'x')));
    }
    for (const ChannelType type : {ChannelType::weCom, ChannelType::telegram, ChannelType::feishu}) {
        SCOPED_TRACE(static_cast<int>(type));
        ServiceBot service(bot(type));
        const SendVerdict verdict = send(service.channel("群"), events);
        EXPECT_EQ(verdict.outcome, Outcome::sent) << qv::gbkToUtf8(verdict.cause.text());
        ASSERT_EQ(service.messages().size(), 1u);
        EXPECT_EQ(service.messages()[0].problem, "");
    }
}

// The template's placeholders take the message's parts: JSON-escaped in a JSON body,
// percent-encoded in the address.
TEST_F(ServiceProtocols, AWebhookFillsItsTemplate) {
    ServiceBot service(bot(ChannelType::webhook));
    qv::PushEvent hit = qv::test::hitEvent(12, "降价");
    hit.context.after = utf8ToGbk(" \"引号\"\n下一行");
    PushChannel post = service.channel("中继");
    post.bodyTemplate = utf8ToGbk(R"({"msg":"{标题}","ctx":"{上下文}","n":{序号},"at":"{时间}"})");
    ASSERT_EQ(send(post, {hit}).outcome, Outcome::sent);
    PushChannel get = service.channel("中继");
    get.useGet = true;
    get.address += utf8ToGbk("&t={标题}");
    ASSERT_EQ(send(get, {hit}).outcome, Outcome::sent);

    const std::vector<qv::test::HttpExchange> got = service.server().exchanges();
    ASSERT_EQ(got.size(), 2u);
    const nlohmann::json body = nlohmann::json::parse(got[0].body, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << got[0].body;
    EXPECT_EQ(body["msg"], "出现关键词：降价（序号 12）");
    EXPECT_EQ(body["ctx"], "今日 【降价】 \"引号\"\n下一行");
    EXPECT_EQ(body["n"], 12);
    EXPECT_EQ(body["at"], "2026-12-13 04:05:06");
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_NE(got[1].target.find("&t=%E5%87%BA%E7%8E%B0"), std::string::npos) << got[1].target;
}

}  // namespace
