#include "push/service_protocols.h"

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv::protocols {
namespace {

using json = nlohmann::json;
using std::chrono::seconds;

// An HTTP answer as the judges read it.
struct HttpAnswer {
    int status = 0;
    std::string reason;  // the status line's phrase
    std::string body;
    json value;                           // discarded when the body is no JSON
    std::optional<long long> retryAfter;  // seconds
};

// What a service's code means, for the people who read the log and the window.
struct Meaning {
    long long code;
    const char* text;
};

const char* meaningOf(std::initializer_list<Meaning> table, long long code) {
    for (const Meaning& meaning : table) {
        if (meaning.code == code) return meaning.text;
    }
    return "";
}

PushCause cause(const std::string& code, const std::string& meaning, const std::string& words) {
    std::string text = meaning;
    if (!words.empty()) text += meaning.empty() ? words : "（" + words + "）";
    return PushCause{code, utf8ToGbk(text)};
}

SendVerdict sent() { return {}; }

SendVerdict verdict(SendVerdict::Outcome outcome, PushCause why, seconds pause = seconds(0),
                    bool rate = false) {
    SendVerdict v;
    v.outcome = outcome;
    v.cause = std::move(why);
    v.pause = pause;
    v.rateRefusal = rate;
    return v;
}

SendVerdict refused(PushCause why) { return verdict(SendVerdict::Outcome::refused, std::move(why)); }
SendVerdict retry(PushCause why) { return verdict(SendVerdict::Outcome::retry, std::move(why)); }
SendVerdict rate(PushCause why, seconds pause) {
    return verdict(SendVerdict::Outcome::retry, std::move(why), pause, true);
}

std::optional<long long> intField(const json& value, const char* name) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find(name);
    if (it == value.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number()) return static_cast<long long>(it->get<double>());
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos && text != "-") {
            return std::stoll(text);
        }
    }
    return std::nullopt;
}

std::string textField(const json& value, const char* name) {
    if (!value.is_object()) return {};
    const auto it = value.find(name);
    if (it == value.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return {};
    return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// "HTTP/1.1 503 Service Unavailable" at the head of the block.
void readStatusLine(const std::string& headers, HttpAnswer& answer) {
    const std::size_t space = headers.find(' ');
    const std::size_t end = headers.find("\r\n");
    if (space == std::string::npos || space + 4 > headers.size()) return;
    const std::string code = headers.substr(space + 1, 3);
    if (code.find_first_not_of("0123456789") != std::string::npos) return;
    answer.status = std::stoi(code);
    if (end != std::string::npos && end > space + 5)
        answer.reason = headers.substr(space + 5, end - space - 5);
}

std::optional<long long> retryAfterSeconds(const std::string& headers) {
    const std::string lower = toLowerAscii(headers);
    const std::size_t at = lower.find("\r\nretry-after:");
    if (at == std::string::npos) return std::nullopt;
    std::size_t pos = at + 14;
    while (pos < headers.size() && headers[pos] == ' ') ++pos;
    long long value = 0;
    bool digits = false;
    for (; pos < headers.size() && headers[pos] >= '0' && headers[pos] <= '9' && value < 86400; ++pos) {
        value = value * 10 + (headers[pos] - '0');
        digits = true;
    }
    return digits ? std::optional<long long>(value) : std::nullopt;
}

std::string httpCode(const HttpAnswer& answer) { return "HTTP " + std::to_string(answer.status); }

// Judges an HTTP answer: the transport's failure first, then the service's own verdict from its
// body, and where the body says nothing, the status: a 5xx and 429 are worth another try, the rest
// is a refusal. A 2xx whose body the service would never send is no success either.
SendVerdict judgeHttp(const ServiceAnswer& answer,
                      const std::function<std::optional<SendVerdict>(const HttpAnswer&)>& service) {
    const FetchResult* result = std::get_if<FetchResult>(&answer);
    if (result == nullptr) return refused(cause("设置", "", "请求与通道类型不符"));
    if (result->failure) return retry(PushCause{utf8ToGbk("网络"), failureText(*result->failure)});
    HttpAnswer http;
    readStatusLine(result->responseHeaders, http);
    http.body = result->body;
    http.value = json::parse(http.body, nullptr, false);
    http.retryAfter = retryAfterSeconds(result->responseHeaders);
    if (std::optional<SendVerdict> own = service(http)) return *own;
    const std::string words = http.reason;
    if (http.status >= 500) return retry(cause(httpCode(http), "服务器出错", words));
    if (http.status == 429)
        return rate(cause(httpCode(http), "发送太频繁", words), seconds(http.retryAfter.value_or(60)));
    if (http.status >= 200 && http.status < 300) {
        return refused(cause(httpCode(http), "答复无法识别", cutUtf8(http.body, 200)));
    }
    return refused(cause(httpCode(http), "", words));
}

// 企业微信 and 钉钉 answer {"errcode": 0, "errmsg": "ok"}.
std::optional<SendVerdict> errcodeVerdict(const HttpAnswer& http, long long rateCode, seconds pause,
                                          std::initializer_list<Meaning> meanings) {
    const std::optional<long long> code = intField(http.value, "errcode");
    if (!code) return std::nullopt;
    if (*code == 0) return sent();
    const PushCause why =
        cause(std::to_string(*code), meaningOf(meanings, *code), textField(http.value, "errmsg"));
    if (*code == rateCode) return rate(why, pause);
    if (*code == -1) return retry(why);  // "system busy"
    return refused(why);
}

}  // namespace

SendVerdict judgeWeCom(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) {
        return errcodeVerdict(http, 45009, seconds(60),
                              {{45009, "发送太频繁（每个机器人每分钟最多 20 条）"},
                               {93000, "Webhook 地址无效（key 不对或机器人已删除）"},
                               {93017, "机器人已被移出群"},
                               {40008, "消息格式不对"},
                               {44004, "消息内容为空"}});
    });
}

SendVerdict judgeDingTalk(const ServiceAnswer& answer) {
    // Past 20 a minute 钉钉 blocks the bot for 10 minutes.
    return judgeHttp(answer, [](const HttpAnswer& http) {
        return errcodeVerdict(http, 130101, seconds(600),
                              {{130101, "发送太频繁（每个机器人每分钟最多 20 条，超出后停用 10 分钟）"},
                               {310000, "安全设置校验未通过（签名、关键词或 IP 不符）"},
                               {300001, "access_token 无效"},
                               {400102, "机器人已停用"},
                               {400101, "access_token 不存在"}});
    });
}

SendVerdict judgeFeishu(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        std::optional<long long> code = intField(http.value, "code");
        std::string words = textField(http.value, "msg");
        if (!code) {  // the older form
            code = intField(http.value, "StatusCode");
            words = textField(http.value, "StatusMessage");
        }
        if (!code) return std::nullopt;
        if (*code == 0) return sent();
        const PushCause why = cause(std::to_string(*code),
                                    meaningOf({{9499, "发送太频繁"},
                                               {11232, "发送太频繁（每秒最多 5 条，每分钟最多 100 条）"},
                                               {19021, "签名校验未通过（密钥不对或时间相差超过 1 小时）"},
                                               {19022, "IP 不在白名单内"},
                                               {19024, "消息不含机器人设置的关键词"},
                                               {19001, "参数有误"}},
                                              *code),
                                    words);
        if (*code == 9499 || *code == 11232) return rate(why, seconds(60));
        return refused(why);
    });
}

SendVerdict judgePushPlus(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        const std::optional<long long> code = intField(http.value, "code");
        if (!code) return std::nullopt;
        if (*code == 200) return sent();
        const PushCause why = cause(std::to_string(*code),
                                    meaningOf({{900, "请求次数过多，账号暂被限制"},
                                               {903, "token 无效"},
                                               {905, "账号未实名认证"},
                                               {888, "积分不足"},
                                               {999, "服务端验证错误"},
                                               {500, "服务器出错"}},
                                              *code),
                                    textField(http.value, "msg"));
        // 900: asking again only lengthens the ban; an hour's pause before the next try.
        if (*code == 900) return rate(why, seconds(3600));
        if (*code == 500) return retry(why);
        return refused(why);
    });
}

SendVerdict judgeServerChan(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        const std::optional<long long> code = intField(http.value, "code");
        if (!code) return std::nullopt;
        if (*code == 0) return sent();
        std::string words = textField(http.value, "message");
        if (words.empty()) words = textField(http.value, "info");
        // Its quota refusal has no code of its own; its words say so ("超过当天的发送次数限制").
        const bool quota = words.find("次数") != std::string::npos ||
                           words.find("频繁") != std::string::npos ||
                           toLowerAscii(words).find("limit") != std::string::npos;
        const PushCause why = cause(std::to_string(*code), quota ? "已达发送次数上限" : "", words);
        if (quota) return rate(why, seconds(3600));
        return refused(why);
    });
}

SendVerdict judgeBark(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        const std::optional<long long> code = intField(http.value, "code");
        if (!code) return std::nullopt;
        if (*code == 200) return sent();
        const PushCause why = cause(std::to_string(*code), *code == 400 ? "设备 key 无效" : "",
                                    textField(http.value, "message"));
        if (*code >= 500) return retry(why);
        return refused(why);
    });
}

SendVerdict judgeNtfy(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        if (http.status == 200 && http.value.is_object() && http.value.contains("id")) return sent();
        const std::optional<long long> code = intField(http.value, "code");
        if (!code) return std::nullopt;
        const long long status = *code / 100;  // ntfy's codes are the HTTP status and two digits
        const char* meaning = status == 401 || status == 403 ? "无权发布到这个主题（检查访问令牌）"
                              : status == 429                ? "发送太频繁"
                                                             : "";
        const PushCause why = cause(std::to_string(*code), meaning, textField(http.value, "error"));
        if (status == 429) return rate(why, seconds(http.retryAfter.value_or(60)));
        if (status >= 500) return retry(why);
        return refused(why);
    });
}

SendVerdict judgeTelegram(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        if (!http.value.is_object() || !http.value.contains("ok") || !http.value["ok"].is_boolean()) {
            return std::nullopt;
        }
        if (http.value["ok"].get<bool>()) return sent();
        const long long code = intField(http.value, "error_code").value_or(http.status);
        const PushCause why = cause(std::to_string(code),
                                    meaningOf({{401, "bot token 无效"},
                                               {400, "请求有误（多为 chat_id 不对）"},
                                               {403, "机器人被移出群或被对方屏蔽"},
                                               {429, "发送太频繁"}},
                                              code),
                                    textField(http.value, "description"));
        if (code == 429) {
            long long wait = 30;
            if (http.value.contains("parameters"))
                wait = intField(http.value["parameters"], "retry_after").value_or(30);
            return rate(why, seconds(wait));
        }
        if (code >= 500) return retry(why);
        return refused(why);
    });
}

SendVerdict judgeWebhook(const ServiceAnswer& answer) {
    return judgeHttp(answer, [](const HttpAnswer& http) -> std::optional<SendVerdict> {
        if (http.status < 200 || http.status >= 300) return std::nullopt;
        // An unknown service: 2xx is all it promises, unless its body says no in a common form.
        const std::optional<long long> errcode = intField(http.value, "errcode");
        const bool saysNo =
            (errcode && *errcode != 0) || (http.value.is_object() && http.value.contains("ok") &&
                                           http.value["ok"].is_boolean() && !http.value["ok"].get<bool>());
        if (!saysNo) return sent();
        std::string words = textField(http.value, "errmsg");
        if (words.empty()) words = textField(http.value, "description");
        return refused(cause(errcode ? std::to_string(*errcode) : httpCode(http), "对方拒收", words));
    });
}

SendVerdict judgeMail(const ServiceAnswer& answer) {
    const MailResult* result = std::get_if<MailResult>(&answer);
    if (result == nullptr) return refused(cause("设置", "", "请求与通道类型不符"));
    if (!result->failure) return sent();
    const MailFailure& failure = *result->failure;
    std::string words = failure.curlText;
    if (!failure.smtpReply.empty()) words += "；" + failure.smtpReply;
    if (failure.smtpCode >= 400) {
        const PushCause why = cause("SMTP " + std::to_string(failure.smtpCode),
                                    meaningOf({{535, "登录失败（用户或授权码不对）"},
                                               {550, "收件人被拒收"},
                                               {554, "邮件被拒收"},
                                               {530, "服务器要求先登录或加密"}},
                                              failure.smtpCode),
                                    words);
        // 4xx is the server's "later"; 5xx its "no".
        return failure.smtpCode < 500 ? retry(why) : refused(why);
    }
    const PushCause why =
        cause("curl " + std::to_string(failure.curlCode),
              failure.curlCode == 60 || failure.curlCode == 64 ? "加密连接未建立" : "", words);
    // Could not resolve, connect, time out, a broken connection: another try may get through.
    switch (failure.curlCode) {
        case 6:
        case 7:
        case 28:
        case 35:
        case 52:
        case 55:
        case 56:
            return retry(why);
        default:
            return failure.aborted ? retry(why) : refused(why);
    }
}

}  // namespace qv::protocols
