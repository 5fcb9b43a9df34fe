#include "push/push_delivery.h"

#include <ctime>
#include <variant>

#include "text/codepage.h"

namespace qv {

SendVerdict deliver(const PushTransport& transport, const PushClock& clock, const PushChannel& channel,
                    const PushMessage& message, int timeoutSeconds, const std::atomic<bool>& abort) {
    const ChannelProtocol& protocol = protocolFor(channel.type);
    BuildContext context;
    context.unixMillis = clock.unixMillis();
    context.timeoutSeconds = timeoutSeconds;
    BuiltRequest built = protocol.build(channel, message, context);
    SendVerdict verdict;
    if (!built.request) {
        verdict.outcome = SendVerdict::Outcome::refused;
        verdict.cause = built.error;
    } else if (auto* http = std::get_if<FetchRequest>(&*built.request)) {
        verdict = protocol.judge(transport.http ? transport.http(*http, abort) : FetchResult{});
    } else {
        MailRequest& mail = std::get<MailRequest>(*built.request);
        mail.abort = &abort;
        verdict = protocol.judge(transport.mail ? transport.mail(mail) : MailResult{MailFailure{}});
    }
    std::vector<std::string> secrets = channelSecrets(channel);
    secrets.insert(secrets.end(), built.secrets.begin(), built.secrets.end());
    verdict.cause.code = maskSecrets(verdict.cause.code, secrets);
    verdict.cause.message = maskSecrets(verdict.cause.message, secrets);
    return verdict;
}

SendRecord recordOf(const SendVerdict& verdict, std::int64_t unixMillis) {
    SendRecord record;
    record.sent = verdict.outcome == SendVerdict::Outcome::sent;
    record.cause = verdict.cause;
    record.text = record.sent ? pushTexts().success : verdict.cause.text();
    record.unixMillis = unixMillis;
    return record;
}

CivilTime localCivilTime(std::int64_t unixMillis) {
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

const PushTexts& pushTexts() {
    static const PushTexts texts = [] {
        auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
        PushTexts t;
        t.success = g("成功");
        t.failedPrefix = g("推送失败：");
        t.notSentPrefix = g("推送未发送：");
        t.separator = g("：");
        t.unsentSerials = g("未推送：序号 ");
        t.serialSeparator = g("、");
        t.noSuchChannel = g("没有这个推送通道");
        t.atShutdown = g("程序退出时仍未发出");
        t.channelGone = g("推送通道已删除或停用");
        t.none = g("无");
        t.open = g("（");
        t.close = g("）");
        return t;
    }();
    return texts;
}

std::string tooSoonText(std::int64_t seconds) {
    return utf8ToGbk("发送太频繁，请 " + std::to_string(seconds) + " 秒后再试");
}

}  // namespace qv
