#include "push/push_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/codepage.h"

namespace {

using qv::ChannelType;
using qv::PushChannel;
using qv::utf8ToGbk;

PushChannel channelOf(ChannelType type, const std::string& address, const std::string& secret = {}) {
    PushChannel channel;
    channel.name = utf8ToGbk("群");
    channel.type = type;
    channel.address = utf8ToGbk(address);
    channel.secret = utf8ToGbk(secret);
    return channel;
}

// Where each service's address keeps its key, and how the window shows that address.
TEST(PushChannel, TheKeyInEachKindOfAddressIsMasked) {
    struct Case {
        const char* name;
        PushChannel channel;
        std::string secret;  // must be among the channel's secrets
        std::string shown;
    };
    const Case cases[] = {
        {"企业微信",
         channelOf(ChannelType::weCom, "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=693a91f6-7x"),
         "693a91f6-7x", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=***"},
        {"钉钉",
         channelOf(ChannelType::dingTalk, "https://oapi.dingtalk.com/robot/send?access_token=abcdef12",
                   "SECxyz"),
         "SECxyz", "https://oapi.dingtalk.com/robot/send?access_token=***"},
        {"飞书", channelOf(ChannelType::feishu, "https://open.feishu.cn/open-apis/bot/v2/hook/0c1d-2e3f"),
         "0c1d-2e3f", "https://open.feishu.cn/open-apis/bot/v2/hook/***"},
        {"Server酱", channelOf(ChannelType::serverChan, "https://sctapi.ftqq.com/SCT1234abcd.send"),
         "SCT1234abcd", "https://sctapi.ftqq.com/***.send"},
        {"Bark", channelOf(ChannelType::bark, "https://api.day.app/yD7kQ2mZ/"), "yD7kQ2mZ",
         "https://api.day.app/***/"},
        {"ntfy", channelOf(ChannelType::ntfy, "https://ntfy.sh/my-topic-42", "tk_token"), "my-topic-42",
         "https://ntfy.sh/***"},
        {"Telegram",
         channelOf(ChannelType::telegram,
                   "https://api.telegram.org/bot123:AAE-xyz/sendMessage?chat_id=-1001"),
         "123:AAE-xyz", "https://api.telegram.org/bot***/sendMessage?chat_id=-1001"},
        {"Webhook",
         channelOf(ChannelType::webhook, "https://relay.example/hooks/aVeryLongHookToken123?sig=s1g"),
         "aVeryLongHookToken123", "https://relay.example/hooks/***?sig=***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> secrets = qv::channelSecrets(c.channel);
        EXPECT_NE(std::find(secrets.begin(), secrets.end(), c.secret), secrets.end());
        EXPECT_EQ(qv::maskedAddress(c.channel), c.shown);
    }
}

TEST(PushChannel, MaskingCatchesEveryFormOfASecretButLeavesShortWordsAlone) {
    PushChannel mail = channelOf(ChannelType::mail, "smtps://smtp.qq.com:465");
    mail.password = "pa+ss/word=";
    const std::vector<std::string> secrets = qv::channelSecrets(mail);
    EXPECT_EQ(qv::maskSecrets("login pa+ss/word= then pa%2Bss%2Fword%3D", secrets), "login *** then ***");

    PushChannel shortKey = channelOf(ChannelType::bark, "https://api.day.app/ab");
    EXPECT_EQ(qv::maskSecrets("about ab", qv::channelSecrets(shortKey)), "about ab");
    EXPECT_EQ(qv::maskedAddress(shortKey), "https://api.day.app/***");
}

TEST(PushChannel, TypeAndEventNamesReadBackAsWritten) {
    for (const ChannelType type : qv::allChannelTypes()) {
        EXPECT_EQ(qv::channelTypeFromName(qv::channelTypeName(type)), type);
    }
    EXPECT_EQ(qv::channelTypeFromName("pushplus"), ChannelType::pushPlus);
    EXPECT_FALSE(qv::channelTypeFromName(utf8ToGbk("微信")));

    struct Case {
        const char* name;
        std::string text;
        qv::EventSet want;
    };
    const Case cases[] = {
        {"absent", "", {true, false, false}},
        {"all", "命中|连续失败|恢复正常", {true, true, true}},
        {"spaces and an unknown name", " 连续失败 | 别的 ", {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::EventSet events = qv::parseEventSet(utf8ToGbk(c.text));
        EXPECT_EQ(events, c.want);
        EXPECT_EQ(qv::parseEventSet(qv::eventSetText(events)), events);
    }
}

}  // namespace
