#include "push/push_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "push/mail_message.h"
#include "push_testkit.h"
#include "text/codepage.h"

namespace {

using qv::PushEvent;
using qv::PushMessage;
using qv::test::hitEvent;

PushEvent alertEvent(PushEvent::Kind kind, int serial) {
    PushEvent event;
    event.kind = kind;
    event.serial = serial;
    event.time = qv::CivilTime{2026, 12, 13, 4, 5, 7};
    event.url = "http://example.com/b";
    event.status = qv::utf8ToGbk("异常：连接被拒绝");
    event.cause = kind == PushEvent::Kind::failing ? qv::utf8ToGbk("原因：连接被拒绝") : "";
    return event;
}

TEST(PushMessage, EachEventReadsAsItsKind) {
    struct Case {
        const char* name;
        std::vector<PushEvent> events;
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {"hit",
         {hitEvent(3, "降价|缺货")},
         "出现关键词：降价|缺货（序号 3）",
         "网址：http://example.com/a\n关键词：降价|缺货\n上下文：今日 【降价】 限时\n时间：2026-12-13 "
         "04:05:06"},
        {"failing",
         {alertEvent(PushEvent::Kind::failing, 4)},
         "检测连续失败（序号 4）",
         "网址：http://example.com/b\n状态：异常：连接被拒绝\n原因：原因：连接被拒绝\n时间：2026-12-13 "
         "04:05:07"},
        {"recovered",
         {alertEvent(PushEvent::Kind::recovered, 4)},
         "恢复正常（序号 4）",
         "网址：http://example.com/b\n状态：异常：连接被拒绝\n时间：2026-12-13 04:05:07"},
        {"hits merged",
         {hitEvent(3), hitEvent(5, "缺货"), hitEvent(9, "到货|现货")},
         "出现关键词：降价（序号 3）",
         "网址：http://example.com/a\n关键词：降价\n上下文：今日 【降价】 限时\n时间：2026-12-13 04:05:06\n"
         "另有 2 条命中：\n序号 5：缺货（04:05:06）\n序号 9：到货|现货（04:05:06）"},
        {"a failure merged with a hit",
         {hitEvent(3), alertEvent(PushEvent::Kind::failing, 4)},
         "出现关键词：降价（序号 3）",
         "网址：http://example.com/a\n关键词：降价\n上下文：今日 【降价】 限时\n时间：2026-12-13 04:05:06\n"
         "另有 1 条消息：\n序号 4：检测连续失败（04:05:07）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PushMessage message = qv::composeMessage(c.events);
        EXPECT_EQ(message.title, c.title);
        EXPECT_EQ(qv::plainText(message), c.text);
        EXPECT_EQ(message.link, c.events.front().url);
    }
}

TEST(PushMessage, MarkdownMakesTheAddressALinkThatStaysWhole) {
    const PushMessage message = qv::composeMessage({hitEvent(3, "降价", "http://example.com/a (1)")});
    const std::string text = qv::markdownText(message, "\n\n");
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "网址：[http://example.com/a%20%281%29](http://example.com/a%20%281%29)");
}

TEST(PushMessage, AThousandMergedHitsStayAFewKilobytes) {
    std::vector<PushEvent> events;
    for (int i = 1; i <= 1000; ++i) events.push_back(hitEvent(i, "降价"));
    const std::string text = qv::plainText(qv::composeMessage(events));
    EXPECT_LT(text.size(), 4000u);
    EXPECT_NE(text.find("另有 999 条命中："), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1).substr(0, 12), "……还有");
}

TEST(PushMessage, CutsOnACharacterBoundaryAndSaysSo) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        bool utf16;
        std::string want;
    };
    const Case cases[] = {
        {"fits", "降价abc", 9, false, "降价abc"},
        {"cut inside a character", "降价abc", 8, false, "降…"},  // 降 3 bytes + … 3 bytes
        {"cut after ASCII", "abcdef", 5, false, "ab…"},
        {"too small for the mark", "abcdef", 2, false, ""},
        {"units: fits", "降价ab", 4, true, "降价ab"},
        {"units: cut", "降价ab", 3, true, "降价…"},
        {"units: a character beyond the BMP counts two", "a😀b", 3, true, "a…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.utf16 ? qv::cutUtf16Units(c.text, c.limit) : qv::cutUtf8(c.text, c.limit), c.want);
    }
}

TEST(MailMessage, TheSubjectIsEncodedWordsOfWholeCharacters) {
    const std::string subject = "出现关键词：降价|缺货|到货|现货|预售|秒杀（序号 12）";
    const std::string words = qv::encodedWords(subject);
    std::string decoded;
    std::size_t pos = 0;
    while (pos < words.size()) {
        const std::size_t start = words.find("=?UTF-8?B?", pos);
        const std::size_t end = words.find("?=", start + 10);
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 2 - start, 75u);
        const std::string piece = qv::test::decodeBase64(words.substr(start + 10, end - start - 10));
        EXPECT_TRUE(qv::utf8ToUtf32(piece)) << "a word splits a character";
        decoded += piece;
        pos = end + 2;
    }
    EXPECT_EQ(decoded, subject);
}

TEST(MailMessage, EveryLineEndsInCrLfAndStaysShort) {
    const std::string message = qv::mailMessage({"bot@example.com",
                                                 {"a@example.com", "b@example.com"},
                                                 "标题",
                                                 std::string(500, 'x') + "\n.\n",
                                                 1700000000000});
    EXPECT_NE(message.find("\r\nTo: a@example.com, b@example.com\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    std::size_t pos = 0;
    while (pos < message.size()) {
        const std::size_t end = message.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - pos, 78u);
        EXPECT_EQ(message.substr(pos, end - pos).find('\n'), std::string::npos);
        pos = end + 2;
    }
}

}  // namespace
