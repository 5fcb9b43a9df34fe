#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "push/push_channel.h"
#include "push/push_clock.h"
#include "push/push_event.h"
#include "support/http_handler_server.h"

namespace qv::test {

// A clock that moves only when the test says. Waits for a moment on it look again every
// millisecond of real time, so advance() needs no hook into the waiting queues.
class ManualPushClock final : public PushClock {
public:
    TimePoint now() const override;
    std::int64_t unixMillis() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint deadline) override;
    void advance(std::chrono::milliseconds step);
    // True once a thread waits for a moment on this clock (a queue that has settled its last send
    // and waits for the next); false when `limit` of real time passes first.
    bool waitForTimedWait(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_elapsed{0};
    std::atomic<int> m_timedWaits{0};
};

// A loopback stand-in for one push service: it checks what arrives as the service would (the
// path and key, the JSON shape, UTF-8 text, the signature recomputed from the secret, its size
// limit) and answers in the service's own forms, its rate refusal included.
struct BotOptions {
    ChannelType type = ChannelType::weCom;
    std::string key = "k3y-0123456789abcdef";  // the key, token, topic, SendKey or device key
    // 钉钉 加签 / 飞书 签名 secret, ntfy access token; PushPlus's token is `key`.
    std::string secret;
    std::string keyword;  // 钉钉's keyword check: the text must hold it
    // Refuse past this many messages in any 60 seconds of `now` (0: no limit).
    int perMinute = 0;
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
};

struct BotMessage {
    std::string title;    // UTF-8, as the service shows it
    std::string text;     // the content, UTF-8
    std::string link;     // the click-through, where the service has one
    std::string problem;  // why the bot refused it; empty when it took it
    bool refusedForRate = false;
};

class ServiceBot {
public:
    explicit ServiceBot(BotOptions options);

    // The address as the service shows it to the user.
    std::string address() const;
    // A channel (GBK texts) that sends to this bot.
    PushChannel channel(const std::string& utf8Name) const;
    // The next request gets this answer, whatever it holds (a service's error forms, a 5xx).
    void answerNext(HttpAnswer answer);

    std::vector<BotMessage> messages() const;
    std::size_t taken() const;  // the messages accepted
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    const HttpHandlerServer& server() const { return *m_server; }

private:
    HttpAnswer handle(const HttpExchange& exchange);
    HttpAnswer judgeAndRecord(const HttpExchange& exchange);

    BotOptions m_options;
    mutable std::mutex m_mutex;
    std::deque<HttpAnswer> m_scripted;
    std::vector<BotMessage> m_messages;
    std::deque<std::chrono::steady_clock::time_point> m_taken;
    std::unique_ptr<HttpHandlerServer> m_server;  // last: it serves once everything above is ready
};

// A hit of task `serial` on `url` (UTF-8) with `found` keywords, as the monitor reports it (GBK).
PushEvent hitEvent(int serial, const std::string& found = "降价",
                   const std::string& url = "http://example.com/a");

// Standard base64 decoding and HMAC-SHA256 straight from libcrypto: the bots' own, so that a
// signature is checked by code other than the one that made it.
std::string decodeBase64(const std::string& text);
std::string botHmacSha256(const std::string& key, const std::string& message);

}  // namespace qv::test
