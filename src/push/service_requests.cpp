#include "push/service_protocols.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "push/address_parts.h"
#include "push/mail_message.h"
#include "push/signatures.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv::protocols {
namespace {

using json = nlohmann::json;

constexpr const char* kJson = "application/json; charset=utf-8";

// Text that is not UTF-8 never reaches here (it comes from GBK), but a bad byte must not throw.
std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

BuiltRequest settingError(const char* utf8Text) {
    BuiltRequest built;
    built.error = PushCause{utf8ToGbk("设置"), utf8ToGbk(utf8Text)};
    return built;
}

bool isHttpAddress(const AddressParts& parts) {
    return (parts.scheme == "http" || parts.scheme == "https") && !parts.authority.empty();
}

FetchRequest httpRequest(const std::string& url, bool post, std::string data, const std::string& contentType,
                         const BuildContext& context, const std::string& moreHeaders = {}) {
    FetchRequest request;
    request.url = utf8ToGbk(url);
    request.method = post ? 1 : 0;
    request.requestData = std::move(data);
    request.extraHeaders = "Accept: application/json\r\n";
    if (!contentType.empty()) request.extraHeaders += "Content-Type: " + contentType + "\r\n";
    request.extraHeaders += moreHeaders;
    // A hook that redirects is misconfigured; following it would turn the POST into a GET.
    request.noRedirects = true;
    request.timeoutSeconds = context.timeoutSeconds;
    request.limits.wholeMs = context.timeoutSeconds * 1000;
    request.limits.bodyBytes = std::size_t{1} << 20;
    return request;
}

BuiltRequest jsonPost(const std::string& url, const json& body, const BuildContext& context,
                      const std::string& moreHeaders = {}) {
    BuiltRequest built;
    built.request = httpRequest(url, true, dumpJson(body), kJson, context, moreHeaders);
    return built;
}

std::string withTitle(const PushMessage& message, const std::string& body) {
    return body.empty() ? message.title : message.title + "\n" + body;
}

std::string replaceAllUtf8(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A JSON string's inside: the value's own quotes taken off.
std::string jsonEscaped(const std::string& value) {
    const std::string quoted = dumpJson(json(value));
    return quoted.substr(1, quoted.size() - 2);
}

template <typename Encode>
std::string fillTemplate(std::string text, const PushMessage& message, Encode encode) {
    const std::pair<const char*, std::string> parts[] = {
        {"{标题}", message.title},      {"{内容}", plainText(message)}, {"{网址}", message.url},
        {"{关键词}", message.keywords}, {"{上下文}", message.context},  {"{时间}", message.time},
        {"{序号}", message.serial},
    };
    for (const auto& [name, value] : parts) text = replaceAllUtf8(std::move(text), name, encode(value));
    return text;
}

}  // namespace

BuiltRequest buildWeCom(const PushChannel& channel, const PushMessage& message, const BuildContext& context) {
    const std::string address = gbkToUtf8(channel.address);
    const AddressParts parts = splitAddress(address);
    if (!isHttpAddress(parts) || !parts.queryValue("key")) {
        return settingError("地址应是企业微信群机器人的 Webhook 地址（含 key=）");
    }
    // Markdown, for the link; a text message would show the address but not open it.
    const std::string content = cutUtf8("**" + message.title + "**\n" + markdownText(message, "\n"), 4096);
    return jsonPost(address, json{{"msgtype", "markdown"}, {"markdown", {{"content", content}}}}, context);
}

BuiltRequest buildDingTalk(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context) {
    std::string address = gbkToUtf8(channel.address);
    const AddressParts parts = splitAddress(address);
    if (!isHttpAddress(parts) || !parts.queryValue("access_token")) {
        return settingError("地址应是钉钉机器人的 Webhook 地址（含 access_token=）");
    }
    std::vector<std::string> made;
    if (!channel.secret.empty()) {
        const std::string signature = dingTalkSignature(gbkToUtf8(trim(channel.secret)), context.unixMillis);
        address += "&timestamp=" + std::to_string(context.unixMillis) + "&sign=" + percentEncode(signature);
        made = {signature, percentEncode(signature)};
    }
    // 钉钉's markdown joins lines that a blank line does not part.
    const std::string text = cutUtf8("### " + message.title + "\n\n" + markdownText(message, "\n\n"), 5000);
    BuiltRequest built = jsonPost(
        address, json{{"msgtype", "markdown"}, {"markdown", {{"title", message.title}, {"text", text}}}},
        context);
    built.secrets = std::move(made);
    return built;
}

BuiltRequest buildFeishu(const PushChannel& channel, const PushMessage& message,
                         const BuildContext& context) {
    const std::string address = gbkToUtf8(channel.address);
    const AddressParts parts = splitAddress(address);
    if (!isHttpAddress(parts) || parts.segments.empty()) {
        return settingError("地址应是飞书自定义机器人的 Webhook 地址");
    }
    // Rich text ("post"): one paragraph a line, the page's address a link of its own.
    json paragraphs = json::array();
    for (const PushMessage::Field& field : message.fields) {
        if (field.label == "网址" && !message.link.empty()) {
            paragraphs.push_back(
                json::array({json{{"tag", "text"}, {"text", field.label + "："}},
                             json{{"tag", "a"}, {"text", field.value}, {"href", message.link}}}));
        } else {
            paragraphs.push_back(
                json::array({json{{"tag", "text"}, {"text", field.label + "：" + field.value}}}));
        }
    }
    if (!message.othersHeading.empty()) {
        paragraphs.push_back(json::array({json{{"tag", "text"}, {"text", message.othersHeading}}}));
        for (const std::string& line : message.others) {
            paragraphs.push_back(json::array({json{{"tag", "text"}, {"text", line}}}));
        }
    }
    json body{{"msg_type", "post"},
              {"content", {{"post", {{"zh_cn", {{"title", message.title}, {"content", paragraphs}}}}}}}};
    std::vector<std::string> made;
    if (!channel.secret.empty()) {
        const std::int64_t seconds = context.unixMillis / 1000;
        const std::string signature = feishuSignature(gbkToUtf8(trim(channel.secret)), seconds);
        body["timestamp"] = std::to_string(seconds);
        body["sign"] = signature;
        made = {signature};
    }
    BuiltRequest built = jsonPost(address, body, context);
    built.secrets = std::move(made);
    return built;
}

BuiltRequest buildPushPlus(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context) {
    const std::string address = gbkToUtf8(channel.address);
    const AddressParts parts = splitAddress(address);
    if (!isHttpAddress(parts))
        return settingError("地址应是 PushPlus 的发送地址（http://www.pushplus.plus/send）");
    std::string token = gbkToUtf8(trim(channel.secret));
    if (token.empty()) token = percentDecode(parts.queryValue("token").value_or(""));
    if (token.empty()) return settingError("缺少 PushPlus 的 token（填在密钥里）");
    return jsonPost(address,
                    json{{"token", token},
                         {"title", cutUtf8(message.title, 100)},
                         {"content", cutUtf8(plainText(message), 20000)},
                         {"template", "txt"}},
                    context);
}

BuiltRequest buildServerChan(const PushChannel& channel, const PushMessage& message,
                             const BuildContext& context) {
    std::string address = gbkToUtf8(channel.address);
    const AddressParts parts = splitAddress(address);
    if (!isHttpAddress(parts))
        return settingError("地址应是 Server酱 的发送地址（https://sctapi.ftqq.com/）");
    const bool keyInAddress = !parts.segments.empty() && parts.segments.back().ends_with(".send");
    if (!keyInAddress) {
        const std::string key = gbkToUtf8(trim(channel.secret));
        if (key.empty()) return settingError("缺少 Server酱 的 SendKey（填在地址或密钥里）");
        address = parts.withoutQuery() + "/" + key + ".send";
    }
    // The title is at most 32 characters; the text (desp) is markdown.
    const std::string form = "title=" + percentEncode(cutUtf16Units(message.title, 32)) +
                             "&desp=" + percentEncode(cutUtf8(markdownText(message, "\n\n"), 30000));
    BuiltRequest built;
    built.request =
        httpRequest(address, true, form, "application/x-www-form-urlencoded; charset=utf-8", context);
    return built;
}

BuiltRequest buildBark(const PushChannel& channel, const PushMessage& message, const BuildContext& context) {
    const AddressParts parts = splitAddress(gbkToUtf8(channel.address));
    if (!isHttpAddress(parts)) return settingError("地址应是 Bark 的推送地址（https://api.day.app/设备key）");
    std::string key = gbkToUtf8(trim(channel.secret));
    if (key.empty() && !parts.segments.empty() && parts.segments.front() != "push")
        key = parts.segments.front();
    if (key.empty()) return settingError("缺少 Bark 的设备 key（填在地址或密钥里）");
    json body{{"device_key", key},
              {"title", message.title},
              {"body", cutUtf8(plainText(message), 3000)},
              {"group", "Quorvexa"},
              // A hit shows even in a focus mode.
              {"level", message.urgent ? "timeSensitive" : "active"}};
    if (!message.link.empty()) body["url"] = message.link;
    return jsonPost(parts.origin() + "/push", body, context);
}

BuiltRequest buildNtfy(const PushChannel& channel, const PushMessage& message, const BuildContext& context) {
    const AddressParts parts = splitAddress(gbkToUtf8(channel.address));
    if (!isHttpAddress(parts) || parts.segments.empty()) {
        return settingError("地址应是 ntfy 的主题地址（https://ntfy.sh/主题）");
    }
    // Published as JSON to the server's root, so a Chinese title needs no header encoding.
    json body{{"topic", percentDecode(parts.segments.back())},
              {"title", message.title},
              {"message", cutUtf8(plainText(message), 3800)},
              {"priority", message.urgent ? 4 : 3}};
    if (!message.link.empty()) body["click"] = message.link;
    const std::string token = trim(channel.secret);
    const std::string authorization =
        token.empty() ? std::string() : "Authorization: Bearer " + token + "\r\n";
    BuiltRequest built = jsonPost(parts.prefix(parts.segments.size() - 1), body, context, authorization);
    return built;
}

BuiltRequest buildTelegram(const PushChannel& channel, const PushMessage& message,
                           const BuildContext& context) {
    const AddressParts parts = splitAddress(gbkToUtf8(channel.address));
    const std::string chat = percentDecode(parts.queryValue("chat_id").value_or(""));
    bool hasToken = false;
    for (const std::string& segment : parts.segments) hasToken = hasToken || segment.starts_with("bot");
    if (!isHttpAddress(parts) || !hasToken || chat.empty()) {
        return settingError("地址应是 https://api.telegram.org/bot<token>/sendMessage?chat_id=<id>");
    }
    const std::string text = cutUtf16Units(withTitle(message, plainText(message)), 4096);
    return jsonPost(parts.withoutQuery(),
                    json{{"chat_id", chat}, {"text", text}, {"disable_web_page_preview", true}}, context);
}

BuiltRequest buildMail(const PushChannel& channel, const PushMessage& message, const BuildContext& context) {
    const AddressParts parts = splitAddress(gbkToUtf8(channel.address));
    if ((parts.scheme != "smtp" && parts.scheme != "smtps") || parts.authority.empty()) {
        return settingError("地址应是 smtp://主机:587（STARTTLS）或 smtps://主机:465");
    }
    const std::string user = gbkToUtf8(trim(channel.user));
    const std::string from = channel.sender.empty() ? user : gbkToUtf8(trim(channel.sender));
    if (from.empty()) return settingError("缺少发件人");
    if (channel.recipients.empty()) return settingError("缺少收件人");
    MailRequest request;
    request.url = parts.authority;
    request.tls = parts.scheme == "smtps" ? MailTls::implicit : MailTls::startTls;
    request.from = from;
    for (const std::string& recipient : channel.recipients)
        request.recipients.push_back(gbkToUtf8(recipient));
    request.userName = user;
    request.password = gbkToUtf8(channel.password);
    request.timeoutSeconds = context.timeoutSeconds;
    request.message =
        mailMessage({from, request.recipients, message.title, plainText(message) + "\n", context.unixMillis});
    BuiltRequest built;
    built.request = std::move(request);
    return built;
}

BuiltRequest buildWebhook(const PushChannel& channel, const PushMessage& message,
                          const BuildContext& context) {
    const std::string address = fillTemplate(gbkToUtf8(channel.address), message, percentEncode);
    if (!isHttpAddress(splitAddress(address))) return settingError("地址须以 http:// 或 https:// 开头");
    BuiltRequest built;
    if (channel.useGet) {
        built.request = httpRequest(address, false, {}, {}, context);
        return built;
    }
    const std::string text = gbkToUtf8(channel.bodyTemplate);
    const std::string start = trim(text).substr(0, 1);
    if (text.empty() || start == "{" || start == "[") {
        const std::string body = text.empty() ? dumpJson(json{{"title", message.title},
                                                              {"content", plainText(message)},
                                                              {"url", message.url},
                                                              {"keywords", message.keywords},
                                                              {"context", message.context},
                                                              {"time", message.time},
                                                              {"serial", message.serial}})
                                              : fillTemplate(text, message, jsonEscaped);
        built.request = httpRequest(address, true, body, kJson, context);
    } else {
        built.request =
            httpRequest(address, true, fillTemplate(text, message, [](const std::string& v) { return v; }),
                        "text/plain; charset=utf-8", context);
    }
    return built;
}

}  // namespace qv::protocols
