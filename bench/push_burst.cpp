// 50 hits within 5 seconds to a loopback 企业微信-style bot that refuses past 20 a minute (errcode
// 45009), in real time: how many hits never reach the bot, how many requests it refuses for rate,
// and how long the first hit takes to arrive. The other 30 wait for the bot's minute and arrive as
// one merged message, so the run takes a little over a minute.
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "bench_report.h"
#include "push/push_service.h"
#include "push_testkit.h"

namespace {

using namespace std::chrono_literals;

// Every serial a message names: its own "（序号 N）" and the merged "序号 N：".
std::set<int> serialsIn(const std::string& text) {
    std::set<int> serials;
    const std::string mark = "序号 ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        int serial = 0;
        std::size_t pos = at + mark.size();
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            serial = serial * 10 + (text[pos++] - '0');
        if (serial > 0) serials.insert(serial);
    }
    return serials;
}

}  // namespace

int main() {
    constexpr int kHits = 50;
    qv::test::BotOptions options;
    options.type = qv::ChannelType::weCom;
    options.perMinute = 20;
    qv::test::ServiceBot bot(options);
    int failures = 0;
    qv::PushService::Sinks sinks;
    sinks.log = [&failures](const std::string&) { ++failures; };
    qv::PushService service(qv::curlPushTransport(), qv::systemPushClock(), sinks);
    service.setChannels({bot.channel("群")});

    const auto start = std::chrono::steady_clock::now();
    double firstMillis = -1;
    for (int serial = 1; serial <= kHits; ++serial) {
        std::this_thread::sleep_until(start + (serial - 1) * 100ms);
        service.post(qv::test::hitEvent(serial));
        if (serial == 1 && bot.waitForRequests(1, 10s)) firstMillis = qv::bench::millisSince(start);
    }
    // The 20 that fit the bot's minute, then one merged message once it has passed.
    bot.waitForRequests(21, 90s);
    service.shutdown();

    std::set<int> arrived;
    int refused = 0;
    for (const qv::test::BotMessage& message : bot.messages()) {
        if (message.refusedForRate) ++refused;
        if (!message.problem.empty()) continue;
        for (const int serial : serialsIn(message.title + "\n" + message.text)) arrived.insert(serial);
    }
    const int lost = kHits - static_cast<int>(arrived.size());
    std::printf("requests %zu, taken %zu, failures logged %d, whole run %.1f s\n", bot.messages().size(),
                bot.taken(), failures, qv::bench::millisSince(start) / 1000);
    std::printf(
        "push-burst: lost %d (goal 0), refused %d (goal 0), first message after %.0f ms (goal \u2264 1000)\n",
        lost, refused, firstMillis);
    std::fflush(stdout);
    return 0;
}
