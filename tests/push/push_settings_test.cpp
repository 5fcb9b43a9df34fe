#include "push/push_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;
using qv::ChannelType;
using qv::PushChannel;
using qv::PushSettingsError;
using qv::utf8ToGbk;

PushChannel sample(const std::string& name, ChannelType type) {
    PushChannel channel;
    channel.name = utf8ToGbk(name);
    channel.type = type;
    channel.address = "https://example.com/hook?key=k1";
    channel.secret = "SEC42";
    channel.events = qv::EventSet{true, true, false};
    return channel;
}

class PushSettingsFile : public ::testing::Test {
protected:
    fs::path file() const { return m_dir.path() / qv::pushSettingsFileName(); }
    unsigned mode() const {
        struct stat status {};
        ::stat(file().c_str(), &status);
        return status.st_mode & 0777;
    }
    qv::test::TempDir m_dir;
};

TEST_F(PushSettingsFile, EveryKindOfChannelComesBackAsSaved) {
    PushChannel mail = sample("邮箱", ChannelType::mail);
    mail.address = "smtps://smtp.qq.com:465";
    mail.user = "me@qq.com";
    mail.password = "auth code";  // a value with a blank inside
    mail.sender = "me@qq.com";
    mail.recipients = {"a@example.com", "b@example.com"};
    PushChannel hook = sample("中继", ChannelType::webhook);
    hook.useGet = true;
    hook.bodyTemplate = utf8ToGbk(R"({"text":"{标题}\n{内容}"})");
    hook.enabled = false;
    std::vector<PushChannel> channels{sample("企业微信群", ChannelType::weCom),
                                      sample("钉钉群", ChannelType::dingTalk), mail, hook};
    for (const ChannelType type : qv::allChannelTypes()) {
        if (type != ChannelType::mail && type != ChannelType::webhook) {
            channels.push_back(sample("通道" + std::to_string(static_cast<int>(type)), type));
        }
    }
    ASSERT_FALSE(qv::savePushChannels(m_dir.path(), channels));
    const qv::PushSettingsReading reading = qv::loadPushChannels(m_dir.path());
    EXPECT_FALSE(reading.error);
    ASSERT_EQ(reading.channels.size(), channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reading.channels[i], channels[i]);
    }
}

// UTF-8 on disk, one block a channel, readable by the owner alone from the first write on; a file
// that others could read is narrowed at the next save.
TEST_F(PushSettingsFile, TheFileIsUtf8AndOwnerOnly) {
    ASSERT_FALSE(qv::savePushChannels(m_dir.path(), {sample("群", ChannelType::dingTalk)}));
    EXPECT_EQ(mode(), 0600u);
    const std::string bytes = qv::test::readFile(file());
    EXPECT_TRUE(bytes.starts_with("[推送-1]\r\n名称=群\r\n类型=钉钉\r\n")) << bytes;
    EXPECT_NE(bytes.find("事件=命中|连续失败\r\n"), std::string::npos);

    ::chmod(file().c_str(), 0644);
    ASSERT_FALSE(qv::savePushChannels(m_dir.path(), {sample("群", ChannelType::dingTalk)}));
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(PushSettingsFile, LinesAndBlocksThatAreNoChannelStay) {
    qv::test::writeFile(file(),
                        "; 说明 😀\r\n[推送-1]\r\n名称=旧\r\n类型=钉钉\r\n地址=https://a\r\n"
                        "[推送-2]\r\n名称=信鸽\r\n类型=信鸽\r\n"
                        "[其他]\r\nk=v\r\n");
    const qv::PushSettingsReading before = qv::loadPushChannels(m_dir.path());
    ASSERT_EQ(before.channels.size(), 1u);
    EXPECT_EQ(before.skippedBlocks, std::vector<std::string>{utf8ToGbk("推送-2")});
    // An absent 事件 means hits only.
    EXPECT_EQ(before.channels[0].events, (qv::EventSet{true, false, false}));

    ASSERT_FALSE(qv::savePushChannels(
        m_dir.path(), {sample("新一", ChannelType::weCom), sample("新二", ChannelType::bark)}));
    const std::string bytes = qv::test::readFile(file());
    EXPECT_TRUE(bytes.starts_with(
        "; 说明 😀\r\n[推送-2]\r\n名称=信鸽\r\n类型=信鸽\r\n[其他]\r\nk=v\r\n[推送-1]\r\n名称=新一"))
        << bytes;
    EXPECT_NE(bytes.find("[推送-3]\r\n名称=新二"), std::string::npos);
    EXPECT_EQ(qv::loadPushChannels(m_dir.path()).channels.size(), 2u);
}

TEST_F(PushSettingsFile, TheBookRefusesNamesThatRoutingCouldNotTellApart) {
    qv::PushChannelBook book(m_dir.path());
    ASSERT_FALSE(book.reload());
    ASSERT_FALSE(book.add(sample("甲", ChannelType::weCom)));
    ASSERT_FALSE(book.add(sample(" 乙 ", ChannelType::bark)));
    struct Case {
        const char* name;
        std::error_code got;
        PushSettingsError want;
    };
    const Case cases[] = {
        {"empty", book.add(sample("  ", ChannelType::weCom)), PushSettingsError::nameEmpty},
        {"none", book.add(sample("无", ChannelType::weCom)), PushSettingsError::nameReserved},
        {"separator", book.add(sample("甲|乙", ChannelType::weCom)), PushSettingsError::nameReserved},
        {"taken", book.add(sample("乙", ChannelType::weCom)), PushSettingsError::nameTaken},
        {"renamed onto another", book.edit(utf8ToGbk("甲"), sample("乙", ChannelType::weCom)),
         PushSettingsError::nameTaken},
        {"edit of none", book.edit(utf8ToGbk("丙"), sample("丙", ChannelType::weCom)),
         PushSettingsError::noSuchChannel},
        {"delete of none", book.remove(utf8ToGbk("丙")), PushSettingsError::noSuchChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }

    ASSERT_FALSE(book.edit(utf8ToGbk("甲"), sample("甲二", ChannelType::feishu)));
    ASSERT_FALSE(book.remove(utf8ToGbk("乙")));
    qv::PushChannelBook again(m_dir.path());
    ASSERT_FALSE(again.reload());
    ASSERT_EQ(again.channels().size(), 1u);
    EXPECT_EQ(again.channels()[0].name, utf8ToGbk("甲二"));
    EXPECT_EQ(again.channels()[0].type, ChannelType::feishu);
}

TEST_F(PushSettingsFile, AChangeThatCannotBeSavedLeavesTheListAsItWas) {
    qv::PushChannelBook book(m_dir.path());
    ASSERT_FALSE(book.add(sample("甲", ChannelType::weCom)));
    ::chmod(file().c_str(), 0400);  // read-only: the replace refuses it
    EXPECT_TRUE(book.add(sample("乙", ChannelType::weCom)));
    EXPECT_EQ(book.channels().size(), 1u);
    ::chmod(file().c_str(), 0600);
}

}  // namespace
