#include "push_testkit.h"

#include <thread>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "text/codepage.h"

namespace qv::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

HttpAnswer jsonAnswer(const json& body, int status = 200, const std::string& reason = "OK") {
    HttpAnswer answer;
    answer.status = status;
    answer.reason = reason;
    answer.body = body.dump();
    return answer;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded and query decoding: "+" is a space.
std::string formDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string formField(const std::string& form, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= form.size()) {
        std::size_t end = form.find('&', pos);
        if (end == std::string::npos) end = form.size();
        const std::string pair = form.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? "" : formDecode(pair.substr(equals + 1));
        pos = end + 1;
    }
    return {};
}

std::string queryOf(const HttpExchange& exchange) {
    const std::size_t question = exchange.target.find('?');
    return question == std::string::npos ? std::string() : exchange.target.substr(question + 1);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string markdownLink(const std::string& text) {
    const std::size_t open = text.find("](");
    if (open == std::string::npos) return {};
    const std::size_t close = text.find(')', open + 2);
    return close == std::string::npos ? std::string() : text.substr(open + 2, close - open - 2);
}

std::string stripMarks(std::string text, const std::string& marks) {
    for (const char c : marks) std::erase(text, c);
    return text;
}

std::string stringField(const json& value, const char* name) {
    if (!value.is_object() || !value.contains(name)) return {};
    const json& field = value[name];
    return field.is_string() ? field.get<std::string>() : field.dump();
}

std::size_t utf16Units(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

}  // namespace

PushClock::TimePoint ManualPushClock::now() const {
    std::lock_guard lock(m_mutex);
    // Far from the steady clock's zero, like a real one.
    return TimePoint{} + std::chrono::hours(1000) + m_elapsed;
}

std::int64_t ManualPushClock::unixMillis() const {
    static const std::int64_t start = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
    std::lock_guard lock(m_mutex);
    return start + m_elapsed.count();
}

void ManualPushClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                TimePoint deadline) {
    if (deadline == TimePoint::max()) {
        wake.wait(lock);
    } else if (now() < deadline) {
        ++m_timedWaits;
        wake.wait_for(lock, 1ms);
        --m_timedWaits;
    }
}

bool ManualPushClock::waitForTimedWait(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_timedWaits.load() == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

void ManualPushClock::advance(std::chrono::milliseconds step) {
    std::lock_guard lock(m_mutex);
    m_elapsed += step;
}

ServiceBot::ServiceBot(BotOptions options)
    : m_options(std::move(options)),
      m_server(std::make_unique<HttpHandlerServer>([this](const HttpExchange& e) { return handle(e); })) {}

std::string ServiceBot::address() const {
    const std::string base = m_server->baseUrl();
    const std::string& key = m_options.key;
    switch (m_options.type) {
        case ChannelType::weCom:
            return base + "/cgi-bin/webhook/send?key=" + key;
        case ChannelType::dingTalk:
            return base + "/robot/send?access_token=" + key;
        case ChannelType::feishu:
            return base + "/open-apis/bot/v2/hook/" + key;
        case ChannelType::pushPlus:
            return base + "/send";
        case ChannelType::serverChan:
            return base + "/" + key + ".send";
        case ChannelType::bark:
        case ChannelType::ntfy:
            return base + "/" + key;
        case ChannelType::telegram:
            return base + "/bot" + key + "/sendMessage?chat_id=-100123";
        case ChannelType::mail:
        case ChannelType::webhook:
            break;
    }
    return base + "/hook?token=" + key;
}

PushChannel ServiceBot::channel(const std::string& utf8Name) const {
    PushChannel channel;
    channel.name = utf8ToGbk(utf8Name);
    channel.type = m_options.type;
    channel.address = utf8ToGbk(address());
    channel.secret = utf8ToGbk(m_options.type == ChannelType::pushPlus ? m_options.key : m_options.secret);
    return channel;
}

void ServiceBot::answerNext(HttpAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_scripted.push_back(std::move(answer));
}

std::vector<BotMessage> ServiceBot::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t ServiceBot::taken() const {
    std::size_t count = 0;
    for (const BotMessage& message : messages()) count += message.problem.empty() ? 1 : 0;
    return count;
}

bool ServiceBot::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    return m_server->waitForCount(count, limit);
}

HttpAnswer ServiceBot::handle(const HttpExchange& exchange) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_scripted.empty()) {
            HttpAnswer answer = std::move(m_scripted.front());
            m_scripted.pop_front();
            m_messages.push_back(BotMessage{{}, exchange.body, {}, "scripted answer", false});
            return answer;
        }
    }
    return judgeAndRecord(exchange);
}

// Each service's checks and answers, as its documentation and its real answers show them.
HttpAnswer ServiceBot::judgeAndRecord(const HttpExchange& exchange) {
    const BotOptions& o = m_options;
    json body = json::parse(exchange.body, nullptr, false);
    const std::string query = queryOf(exchange);
    BotMessage message;
    HttpAnswer ok;
    HttpAnswer refusal;
    HttpAnswer rate;
    const auto problem = [&](const std::string& what, HttpAnswer answer) {
        message.problem = what;
        refusal = std::move(answer);
    };
    const bool jsonBody =
        exchange.header("Content-Type").starts_with("application/json") && !body.is_discarded();

    // A body of the wrong shape makes nlohmann throw on the way in: that is the service's "bad request".
    try {
        switch (o.type) {
            case ChannelType::weCom: {
                ok = jsonAnswer({{"errcode", 0}, {"errmsg", "ok"}});
                rate = jsonAnswer({{"errcode", 45009}, {"errmsg", "api freq out of limit"}});
                const std::string type = stringField(body, "msgtype");
                message.text = type.empty() ? std::string() : stringField(body[type], "content");
                message.title = stripMarks(firstLine(message.text), "*#");
                message.link = markdownLink(message.text);
                if (exchange.path() != "/cgi-bin/webhook/send" || formField(query, "key") != o.key) {
                    problem("key", jsonAnswer({{"errcode", 93000}, {"errmsg", "invalid webhook url"}}));
                } else if (!jsonBody || (type != "text" && type != "markdown")) {
                    problem("shape", jsonAnswer({{"errcode", 40008}, {"errmsg", "invalid message type"}}));
                } else if (message.text.size() > (type == "text" ? 2048u : 4096u)) {
                    problem("size",
                            jsonAnswer({{"errcode", 40058}, {"errmsg", "content exceed max length"}}));
                }
                break;
            }
            case ChannelType::dingTalk: {
                ok = jsonAnswer({{"errcode", 0}, {"errmsg", "ok"}});
                rate = jsonAnswer(
                    {{"errcode", 130101}, {"errmsg", "send too fast, exceed 20 times per minute"}});
                const json& markdown =
                    body.is_object() && body.contains("markdown") ? body["markdown"] : json();
                message.title = stringField(markdown, "title");
                message.text = stringField(markdown, "text");
                message.link = markdownLink(message.text);
                const std::string timestamp = formField(query, "timestamp");
                const std::string expected = botHmacSha256(
                    o.secret, timestamp + "\n" + o.secret);  // key = secret, message = "ts\nsecret"
                const bool numeric =
                    !timestamp.empty() && timestamp.find_first_not_of("0123456789") == std::string::npos;
                const long long wallNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
                const bool fresh = numeric && std::llabs(std::stoll(timestamp) - wallNow) <= 3600000;
                if (exchange.path() != "/robot/send" || formField(query, "access_token") != o.key) {
                    problem("token", jsonAnswer({{"errcode", 300001}, {"errmsg", "token is not exist"}}));
                } else if (!o.secret.empty() &&
                           (!fresh || decodeBase64(formField(query, "sign")) != expected)) {
                    problem("sign", jsonAnswer({{"errcode", 310000}, {"errmsg", "sign not match"}}));
                } else if (!o.keyword.empty() && message.text.find(o.keyword) == std::string::npos &&
                           message.title.find(o.keyword) == std::string::npos) {
                    problem("keyword",
                            jsonAnswer({{"errcode", 310000}, {"errmsg", "keywords not in content"}}));
                } else if (!jsonBody || stringField(body, "msgtype") != "markdown" || message.text.empty()) {
                    problem("shape", jsonAnswer({{"errcode", 40035}, {"errmsg", "缺少参数 json"}}));
                }
                break;
            }
            case ChannelType::feishu: {
                ok = jsonAnswer({{"code", 0}, {"data", json::object()}, {"msg", "success"}});
                rate = jsonAnswer({{"code", 11232}, {"msg", "frequency limited psm"}});
                if (body.is_object() && body.contains("content") && body["content"].contains("post")) {
                    const json& post = body["content"]["post"]["zh_cn"];
                    message.title = stringField(post, "title");
                    for (const json& paragraph : post["content"]) {
                        for (const json& element : paragraph) {
                            message.text += stringField(element, "text");
                            if (stringField(element, "tag") == "a" && message.link.empty()) {
                                message.link = stringField(element, "href");
                            }
                        }
                        message.text += "\n";
                    }
                }
                const std::string timestamp = stringField(body, "timestamp");
                // key = "ts\nsecret", message = empty: the other way round from 钉钉.
                const std::string expected = botHmacSha256(timestamp + "\n" + o.secret, "");
                if (exchange.path() != "/open-apis/bot/v2/hook/" + o.key) {
                    problem("token",
                            jsonAnswer({{"code", 19001},
                                        {"msg", "param invalid: incoming webhook access token invalid"}}));
                } else if (!o.secret.empty() &&
                           (timestamp.empty() || decodeBase64(stringField(body, "sign")) != expected)) {
                    problem("sign",
                            jsonAnswer(
                                {{"code", 19021},
                                 {"msg",
                                  "sign match fail or timestamp is not within one hour from current time"}}));
                } else if (!jsonBody || stringField(body, "msg_type") != "post" || message.title.empty()) {
                    problem("shape", jsonAnswer({{"code", 19001}, {"msg", "param invalid"}}));
                } else if (exchange.body.size() > 20 * 1024) {
                    problem("size", jsonAnswer({{"code", 9499}, {"msg", "Bad Request"}}));
                }
                break;
            }
            case ChannelType::pushPlus: {
                ok = jsonAnswer({{"code", 200}, {"msg", "请求成功"}, {"data", "f1a2"}});
                rate = jsonAnswer({{"code", 900}, {"msg", "用户账号使用受限"}, {"data", nullptr}});
                message.title = stringField(body, "title");
                message.text = stringField(body, "content");
                if (stringField(body, "token") != o.key) {
                    problem("token",
                            jsonAnswer({{"code", 903}, {"msg", "无效的用户token"}, {"data", nullptr}}));
                } else if (!jsonBody || exchange.path() != "/send" || message.title.empty()) {
                    problem("shape",
                            jsonAnswer({{"code", 999}, {"msg", "服务端验证错误"}, {"data", nullptr}}));
                }
                break;
            }
            case ChannelType::serverChan: {
                ok = jsonAnswer({{"code", 0}, {"message", ""}, {"data", {{"pushid", "1"}, {"errno", 0}}}});
                rate = jsonAnswer({{"code", 40001},
                                   {"message", "超过当天的发送次数限制[5]，请明天再试"},
                                   {"data", nullptr}});
                message.title = formField(exchange.body, "title");
                message.text = formField(exchange.body, "desp");
                message.link = markdownLink(message.text);
                if (exchange.path() != "/" + o.key + ".send") {
                    problem("key",
                            jsonAnswer({{"code", 40001}, {"message", "bad pushkey"}, {"data", nullptr}}));
                } else if (message.title.empty() || utf16Units(message.title) > 32) {
                    problem("title",
                            jsonAnswer({{"code", 40002}, {"message", "title too long"}, {"data", nullptr}}));
                }
                break;
            }
            case ChannelType::bark: {
                ok = jsonAnswer({{"code", 200}, {"message", "success"}, {"timestamp", 1700000000}});
                message.title = stringField(body, "title");
                message.text = stringField(body, "body");
                message.link = stringField(body, "url");
                if (exchange.path() != "/push" || stringField(body, "device_key") != o.key) {
                    problem("key",
                            jsonAnswer(
                                {{"code", 400}, {"message", "failed to get device token"}, {"timestamp", 1}},
                                400, "Bad Request"));
                } else if (!jsonBody) {
                    problem("shape", jsonAnswer({{"code", 400}, {"message", "request bind failed"}}, 400,
                                                "Bad Request"));
                }
                break;
            }
            case ChannelType::ntfy: {
                ok = jsonAnswer(
                    {{"id", "hwQ2YpKdmg"}, {"time", 1700000000}, {"event", "message"}, {"topic", o.key}});
                rate = jsonAnswer(
                    {{"code", 42901}, {"http", 429}, {"error", "limit reached: too many requests"}}, 429,
                    "Too Many Requests");
                message.title = stringField(body, "title");
                message.text = stringField(body, "message");
                message.link = stringField(body, "click");
                if (!o.secret.empty() && exchange.header("Authorization") != "Bearer " + o.secret) {
                    problem("auth", jsonAnswer({{"code", 40301}, {"http", 403}, {"error", "forbidden"}}, 403,
                                               "Forbidden"));
                } else if (exchange.path() != "/" || stringField(body, "topic") != o.key || !jsonBody) {
                    problem("shape",
                            jsonAnswer({{"code", 40001}, {"http", 400}, {"error", "invalid request"}}, 400,
                                       "Bad Request"));
                }
                break;
            }
            case ChannelType::telegram: {
                ok = jsonAnswer({{"ok", true}, {"result", {{"message_id", 7}}}});
                rate = jsonAnswer({{"ok", false},
                                   {"error_code", 429},
                                   {"description", "Too Many Requests: retry after 7"},
                                   {"parameters", {{"retry_after", 7}}}},
                                  429, "Too Many Requests");
                const std::string text = stringField(body, "text");
                message.title = firstLine(text);
                message.text = text;
                if (exchange.path() != "/bot" + o.key + "/sendMessage") {
                    problem("token",
                            jsonAnswer({{"ok", false}, {"error_code", 401}, {"description", "Unauthorized"}},
                                       401, "Unauthorized"));
                } else if (stringField(body, "chat_id") != "-100123") {
                    problem("chat", jsonAnswer({{"ok", false},
                                                {"error_code", 400},
                                                {"description", "Bad Request: chat not found"}},
                                               400, "Bad Request"));
                } else if (utf16Units(text) > 4096) {
                    problem("size", jsonAnswer({{"ok", false},
                                                {"error_code", 400},
                                                {"description", "Bad Request: message is too long"}},
                                               400, "Bad Request"));
                }
                break;
            }
            case ChannelType::mail:
            case ChannelType::webhook: {
                ok = jsonAnswer({{"ok", true}});
                message.text = exchange.body;
                message.title = exchange.method + " " + exchange.target;
                if (exchange.path() != "/hook" || formField(query, "token") != o.key) {
                    problem("token",
                            jsonAnswer({{"ok", false}, {"description", "bad token"}}, 403, "Forbidden"));
                }
                break;
            }
        }
    } catch (const json::exception& error) {
        problem(std::string("shape: ") + error.what(),
                jsonAnswer({{"error", "bad request"}}, 400, "Bad Request"));
    }

    std::lock_guard lock(m_mutex);
    if (message.problem.empty() && o.perMinute > 0) {
        const auto now = o.now();
        while (!m_taken.empty() && m_taken.front() <= now - 60s) m_taken.pop_front();
        if (static_cast<int>(m_taken.size()) >= o.perMinute) {
            message.problem = "rate";
            message.refusedForRate = true;
            m_messages.push_back(message);
            return rate;
        }
        m_taken.push_back(now);
    }
    m_messages.push_back(message);
    return message.problem.empty() ? ok : refusal;
}

PushEvent hitEvent(int serial, const std::string& found, const std::string& url) {
    PushEvent event;
    event.kind = PushEvent::Kind::hit;
    event.time = CivilTime{2026, 12, 13, 4, 5, 6};
    event.serial = serial;
    event.url = utf8ToGbk(url);
    event.found = utf8ToGbk(found);
    event.context =
        TextAround{utf8ToGbk("今日 "), utf8ToGbk(found.substr(0, found.find('|'))), utf8ToGbk(" 限时")};
    return event;
}

std::string decodeBase64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts the padding as bytes.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::string botHmacSha256(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace qv::test
