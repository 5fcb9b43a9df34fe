#include "push/channel_protocol.h"

#include "push/service_protocols.h"

namespace qv {

std::string PushCause::text() const {
    if (code.empty()) return message;
    if (message.empty()) return code;
    return code + " " + message;
}

const ChannelProtocol& protocolFor(ChannelType type) {
    using namespace std::chrono_literals;
    using namespace protocols;
    // The services' own limits per bot or key, each window a second longer than theirs. PushPlus
    // and Server酱 have no window of ours beyond PushPlus's documented few a minute: their answers
    // say when they want a pause (see their judges).
    static const ChannelProtocol table[] = {
        {ChannelType::weCom, {{20, 61s}}, buildWeCom, judgeWeCom},
        {ChannelType::dingTalk, {{20, 61s}}, buildDingTalk, judgeDingTalk},
        {ChannelType::feishu, {{5, 1100ms}, {100, 61s}}, buildFeishu, judgeFeishu},
        {ChannelType::pushPlus, {{5, 61s}}, buildPushPlus, judgePushPlus},
        {ChannelType::serverChan, {}, buildServerChan, judgeServerChan},
        {ChannelType::bark, {}, buildBark, judgeBark},
        {ChannelType::ntfy, {}, buildNtfy, judgeNtfy},
        {ChannelType::telegram, {{1, 1100ms}, {20, 61s}}, buildTelegram, judgeTelegram},
        // Mail providers take a burst from one login for spam: a few a minute.
        {ChannelType::mail, {{10, 61s}}, buildMail, judgeMail},
        {ChannelType::webhook, {}, buildWebhook, judgeWebhook},
    };
    for (const ChannelProtocol& row : table) {
        if (row.type == type) return row;
    }
    return table[0];
}

}  // namespace qv
