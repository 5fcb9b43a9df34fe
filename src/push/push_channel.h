#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "push/push_event.h"

namespace qv {

enum class ChannelType { weCom, dingTalk, feishu, pushPlus, serverChan, bark, ntfy, telegram, mail, webhook };

// The kinds of event a channel takes (事件=).
struct EventSet {
    bool hit = true;
    bool failing = false;
    bool recovered = false;

    bool has(PushEvent::Kind kind) const;
    bool operator==(const EventSet&) const = default;
};

// One block [推送-N] of 推送.ini. Texts are GBK.
struct PushChannel {
    std::string name;  // 名称: unique, what tasks route to
    ChannelType type = ChannelType::weCom;
    // 地址: as the service shows it: the bot's webhook with its key or token, the Bark or ntfy
    // address with its key or topic, Telegram's sendMessage address with chat_id, or
    // smtp://host:port (STARTTLS) / smtps://host:port (TLS from the start) for e-mail.
    std::string address;
    // 密钥: 钉钉 加签 or 飞书 签名 secret, ntfy access token, PushPlus token, Server酱 SendKey
    // where the address lacks it.
    std::string secret;
    bool enabled = true;  // 启用
    EventSet events;      // 事件
    // E-mail.
    std::string user;                     // 用户
    std::string password;                 // 密码: the mailbox's authorisation code
    std::string sender;                   // 发件人; empty: the user
    std::vector<std::string> recipients;  // 收件人
    // Webhook.
    bool useGet = false;  // 方法=GET
    // 正文: {标题} {内容} {网址} {关键词} {上下文} {时间} {序号} stand for the message's parts
    // (JSON-escaped when the text is JSON); placeholders in the address are URL-encoded.
    std::string bodyTemplate;

    bool operator==(const PushChannel&) const = default;
};

// Every type, in the order the window offers them.
const std::vector<ChannelType>& allChannelTypes();
// The type's name as 推送.ini and the window write it ("企业微信"), GBK.
const std::string& channelTypeName(ChannelType type);
std::optional<ChannelType> channelTypeFromName(std::string_view gbkName);

// "命中|连续失败|恢复正常" in GBK, the kinds present in that order.
std::string eventSetText(const EventSet& events);
// An empty text gives hits only; unknown names are left out.
EventSet parseEventSet(std::string_view gbkText);

// What must never be shown or written outside 推送.ini: the 密钥, the 密码 and the key, token or
// topic in the address, each in the forms it may take in a text (GBK, UTF-8, URL-encoded).
std::vector<std::string> channelSecrets(const PushChannel& channel);
// `text` with every secret of at least 4 bytes replaced by "***" (shorter ones would blot out
// ordinary words; they stay masked wherever the address or a field is shown whole).
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets);
// The address as the window and the log show it: its key, token or topic as "***".
std::string maskedAddress(const PushChannel& channel);

}  // namespace qv
