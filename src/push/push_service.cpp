#include "push/push_service.h"

#include <algorithm>
#include <utility>

#include "push/channel_queue.h"
#include "push/push_message.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr auto kShutdownBudget = 5s;
constexpr int kTestTimeoutSeconds = 10;

}  // namespace

PushService::PushService(PushTransport transport, std::shared_ptr<PushClock> clock, Sinks sinks)
    : m_transport(std::move(transport)), m_clock(std::move(clock)), m_sinks(std::move(sinks)) {}

PushService::~PushService() { shutdown(); }

void PushService::setChannels(const std::vector<PushChannel>& channels) {
    std::map<std::string, std::unique_ptr<ChannelQueue>> gone;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) return;
        m_channels = channels;
        std::map<std::string, std::unique_ptr<ChannelQueue>> queues;
        for (const PushChannel& channel : channels) {
            if (!channel.enabled || channel.name.empty() || queues.count(channel.name) != 0) continue;
            auto found = m_queues.find(channel.name);
            if (found != m_queues.end()) {
                found->second->update(channel);
                queues.emplace(channel.name, std::move(found->second));
                m_queues.erase(found);
                continue;
            }
            QueueSinks sinks{
                m_sinks.log, m_sinks.failing,
                [this](const std::string& name, const SendRecord& record) { keepResult(name, record); }};
            // Test sends made so far count against the limit the queue keeps from now on.
            auto tested = m_testLimits.find(channel.name);
            RateLimiter limiter = tested != m_testLimits.end()
                                      ? std::move(tested->second)
                                      : RateLimiter(protocolFor(channel.type).limits);
            if (tested != m_testLimits.end()) m_testLimits.erase(tested);
            queues.emplace(channel.name, std::make_unique<ChannelQueue>(channel, std::move(limiter),
                                                                        m_transport, m_clock, sinks));
        }
        gone = std::exchange(m_queues, std::move(queues));
        m_unknownLogged.clear();
    }
    // Outside the lock: a queue that goes may log what waited in it.
    for (auto& [name, queue] : gone) {
        queue->stop(m_clock->now(), {});
        queue->finish();
        std::lock_guard lock(m_mutex);
        m_testLimits.insert_or_assign(name, queue->limiter());
    }
}

std::vector<PushChannel> PushService::channels() const {
    std::lock_guard lock(m_mutex);
    return m_channels;
}

PushService::Targets PushService::targetsOf(const PushEvent& event) {
    const std::string routing = trim(event.routing);
    Targets targets;
    if (routing == pushTexts().none) return targets;
    const auto takes = [&event](const PushChannel& channel) {
        return channel.enabled && channel.events.has(event.kind);
    };
    if (routing.empty()) {
        for (const PushChannel& channel : m_channels) {
            if (takes(channel)) targets.channels.push_back(channel.name);
        }
        return targets;
    }
    for (const std::string& part : split(routing, "|")) {
        const std::string name = trim(part);
        if (name.empty()) continue;
        const auto channel = std::find_if(m_channels.begin(), m_channels.end(),
                                          [&name](const PushChannel& c) { return c.name == name; });
        if (channel == m_channels.end()) {
            // Told once per name (until the channels change), not at every hit.
            if (m_unknownLogged.insert(name).second) targets.unknown.push_back(name);
        } else if (takes(*channel) && std::find(targets.channels.begin(), targets.channels.end(), name) ==
                                          targets.channels.end()) {
            targets.channels.push_back(name);
        }
    }
    return targets;
}

void PushService::post(const PushEvent& event) {
    Targets targets;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) return;
        targets = targetsOf(event);
        for (const std::string& name : targets.channels) {
            const auto queue = m_queues.find(name);
            if (queue != m_queues.end()) queue->second->post(event);
        }
    }
    if (!m_sinks.log) return;
    const PushTexts& t = pushTexts();
    for (const std::string& name : targets.unknown) {
        m_sinks.log(t.failedPrefix + name + t.separator + t.noSuchChannel);
    }
}

SendRecord PushService::sendTest(const PushChannel& channel) {
    std::optional<std::chrono::milliseconds> wait;
    {
        std::lock_guard lock(m_mutex);
        const auto queue = m_queues.find(channel.name);
        if (queue != m_queues.end()) {
            wait = queue->second->takeSlot();
        } else {
            auto [limit, added] = m_testLimits.try_emplace(channel.name, protocolFor(channel.type).limits);
            const PushClock::TimePoint now = m_clock->now();
            const PushClock::TimePoint at = limit->second.nextFree(now);
            if (at > now) {
                wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
            } else {
                limit->second.record(now);
            }
        }
    }
    if (wait) {
        SendRecord held;
        held.text = tooSoonText(std::chrono::ceil<std::chrono::seconds>(*wait).count());
        held.unixMillis = m_clock->unixMillis();
        return held;
    }
    const PushMessage message = testMessage(channel.name, localCivilTime(m_clock->unixMillis()));
    const SendVerdict verdict =
        deliver(m_transport, *m_clock, channel, message, kTestTimeoutSeconds, m_testAbort);
    SendRecord record = recordOf(verdict, m_clock->unixMillis());
    keepResult(channel.name, record);
    return record;
}

std::optional<SendRecord> PushService::lastResult(std::string_view name) const {
    std::lock_guard lock(m_resultsMutex);
    const auto found = m_results.find(std::string(name));
    if (found == m_results.end()) return std::nullopt;
    return found->second;
}

void PushService::keepResult(const std::string& name, const SendRecord& record) {
    std::lock_guard lock(m_resultsMutex);
    m_results[name] = record;
}

void PushService::shutdown() {
    std::map<std::string, std::unique_ptr<ChannelQueue>> queues;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) return;
        m_shutDown = true;
        queues = std::move(m_queues);
    }
    m_testAbort = true;
    const PushClock::TimePoint deadline = m_clock->now() + kShutdownBudget;
    for (auto& [name, queue] : queues) queue->stop(deadline, pushTexts().atShutdown);
    for (auto& [name, queue] : queues) queue->waitFinished(deadline);
    // Past the budget a request still under way is cut short.
    for (auto& [name, queue] : queues) queue->finish();
}

}  // namespace qv
