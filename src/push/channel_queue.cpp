#include "push/channel_queue.h"

#include <algorithm>
#include <utility>

#include "push/channel_protocol.h"
#include "push/push_message.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The waits before the second, third and fourth try of one message.
constexpr std::chrono::seconds kRetryDelays[] = {1s, 5s, 30s};
constexpr int kTries = 4;
constexpr int kTimeoutSeconds = 10;
constexpr int kFailuresBeforeAlert = 3;

}  // namespace

ChannelQueue::ChannelQueue(PushChannel channel, RateLimiter limiter, const PushTransport& transport,
                           std::shared_ptr<PushClock> clock, QueueSinks sinks)
    : m_transport(transport),
      m_clock(std::move(clock)),
      m_sinks(std::move(sinks)),
      m_channel(std::move(channel)),
      m_limiter(std::move(limiter)),
      m_thread([this] { run(); }) {}

ChannelQueue::~ChannelQueue() {
    stop(m_clock->now(), {});
    finish();
}

bool ChannelQueue::post(PushEvent event) {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return false;
    m_pending.push_back(std::move(event));
    m_wake.notify_all();
    return true;
}

void ChannelQueue::update(PushChannel channel) {
    std::lock_guard lock(m_mutex);
    if (channel.type != m_channel.type) m_limiter = RateLimiter(protocolFor(channel.type).limits);
    m_channel = std::move(channel);
    m_wake.notify_all();
}

std::optional<std::chrono::milliseconds> ChannelQueue::takeSlot() {
    std::lock_guard lock(m_mutex);
    const TimePoint now = m_clock->now();
    const TimePoint at = std::max(m_limiter.nextFree(now), m_pausedUntil);
    if (at > now) return std::chrono::ceil<std::chrono::milliseconds>(at - now);
    m_limiter.record(now);
    return std::nullopt;
}

void ChannelQueue::stop(TimePoint deadline, std::string why) {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_stopping = true;
    m_deadline = deadline;
    m_stopReason = std::move(why);
    m_wake.notify_all();
}

bool ChannelQueue::waitFinished(TimePoint deadline) {
    std::unique_lock lock(m_mutex);
    while (!m_finished && m_clock->now() < deadline) m_clock->waitUntil(lock, m_wake, deadline);
    return m_finished;
}

void ChannelQueue::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_abort = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

RateLimiter ChannelQueue::limiter() const {
    std::lock_guard lock(m_mutex);
    return m_limiter;
}

void ChannelQueue::run() {
    std::unique_lock lock(m_mutex);
    Effects effects;
    while (!m_stopping) {
        const TimePoint now = m_clock->now();
        if (m_pending.empty() && m_retry.events.empty()) {
            m_clock->waitUntil(lock, m_wake, TimePoint::max());
            continue;
        }
        TimePoint at = std::max(m_limiter.nextFree(now), m_pausedUntil);
        if (!m_retry.events.empty()) at = std::max(at, m_retry.due);
        if (at > now) {
            m_clock->waitUntil(lock, m_wake, at);
            continue;
        }
        // A batch due again goes alone; otherwise everything waiting becomes one message.
        Batch batch = std::exchange(m_retry, Batch{});
        if (batch.events.empty()) {
            batch.events.assign(std::make_move_iterator(m_pending.begin()),
                                std::make_move_iterator(m_pending.end()));
            m_pending.clear();
        }
        m_limiter.record(now);
        const SendVerdict verdict = sendNow(lock, batch.events, kTimeoutSeconds);
        ++batch.attempts;
        settle(std::move(batch), verdict, false, effects);
        emit(lock, effects);
    }
    flushOnStop(lock, effects);
    emit(lock, effects);
    m_finished = true;
    m_wake.notify_all();
}

SendVerdict ChannelQueue::sendNow(std::unique_lock<std::mutex>& lock, const std::vector<PushEvent>& events,
                                  int timeoutSeconds) {
    const PushChannel channel = m_channel;
    lock.unlock();
    SendVerdict verdict =
        deliver(m_transport, *m_clock, channel, composeMessage(events), timeoutSeconds, m_abort);
    lock.lock();
    return verdict;
}

void ChannelQueue::settle(Batch batch, const SendVerdict& verdict, bool lastTry, Effects& effects) {
    const TimePoint now = m_clock->now();
    effects.result = recordOf(verdict, m_clock->unixMillis());
    if (verdict.outcome == SendVerdict::Outcome::sent) {
        m_failedInRow = 0;
        m_alerted = false;
        return;
    }
    if (++m_failedInRow >= kFailuresBeforeAlert && !m_alerted) {
        m_alerted = true;
        effects.failingCause = verdict.cause.text();
    }
    if (verdict.pause.count() > 0) m_pausedUntil = std::max(m_pausedUntil, now + verdict.pause);
    if (!lastTry && verdict.outcome == SendVerdict::Outcome::retry && batch.attempts < kTries) {
        const std::chrono::seconds delay = std::max(kRetryDelays[batch.attempts - 1], verdict.pause);
        batch.due = now + delay;
        m_retry = std::move(batch);
        return;
    }
    effects.logs.push_back(unsentLine(pushTexts().failedPrefix, verdict.cause.text(), batch.events));
}

void ChannelQueue::flushOnStop(std::unique_lock<std::mutex>& lock, Effects& effects) {
    std::vector<PushEvent> events = std::move(m_retry.events);
    m_retry = Batch{};
    events.insert(events.end(), std::make_move_iterator(m_pending.begin()),
                  std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    if (events.empty()) return;
    const std::string why = m_stopReason.empty() ? pushTexts().channelGone : m_stopReason;
    // One more try, as one message, if the limit lets it go before the deadline.
    TimePoint now = m_clock->now();
    TimePoint at = std::max(m_limiter.nextFree(now), m_pausedUntil);
    while (at > now && at < m_deadline && !m_abort) {
        m_clock->waitUntil(lock, m_wake, at);
        now = m_clock->now();
    }
    if (at > now || now >= m_deadline || m_abort) {
        effects.logs.push_back(unsentLine(pushTexts().notSentPrefix, why, events));
        return;
    }
    m_limiter.record(now);
    const auto left = std::chrono::ceil<std::chrono::seconds>(m_deadline - now).count();
    const SendVerdict verdict =
        sendNow(lock, events, static_cast<int>(std::clamp<long long>(left, 1, kTimeoutSeconds)));
    Batch batch;
    batch.events = std::move(events);
    batch.attempts = kTries;
    settle(std::move(batch), verdict, true, effects);
}

void ChannelQueue::emit(std::unique_lock<std::mutex>& lock, Effects& effects) {
    const std::string name = m_channel.name;
    Effects out = std::exchange(effects, Effects{});
    lock.unlock();
    if (out.result && m_sinks.result) m_sinks.result(name, *out.result);
    if (out.failingCause && m_sinks.failing) m_sinks.failing(name, *out.failingCause);
    if (m_sinks.log) {
        for (const std::string& line : out.logs) m_sinks.log(line);
    }
    lock.lock();
}

std::string ChannelQueue::unsentLine(const std::string& prefix, const std::string& why,
                                     const std::vector<PushEvent>& events) const {
    const PushTexts& t = pushTexts();
    std::string line = prefix + m_channel.name + t.separator + why + t.open + t.unsentSerials;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) line += t.serialSeparator;
        line += std::to_string(events[i].serial);
    }
    return line + t.close;
}

}  // namespace qv
