#include "monitor/scheduled_runner.h"

#include <random>
#include <system_error>
#include <utility>

#include "monitor/run_gate.h"
#include "monitor/schedule_texts.h"

namespace qv {

namespace {

RandomUnit systemRandom() {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    auto mutex = std::make_shared<std::mutex>();
    return [engine, mutex] {
        std::lock_guard lock(*mutex);
        return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
    };
}

std::string noticeText(const TaskNotice& notice, const CivilTime& now) {
    switch (notice.kind) {
        case TaskNotice::Kind::sleeping:
            return sleepingText(notice.until);
        case TaskNotice::Kind::backedOff:
            return backedOffText(notice.until, now, notice.httpStatus);
        case TaskNotice::Kind::deadlinePassed:
            break;
    }
    return scheduleTexts().deadlinePassed;
}

}  // namespace

ScheduledRunner::ScheduledRunner(ScheduleClock& clock, RunGate& gate, RunnerHooks hooks,
                                 SchedulePoliteness politeness, RandomUnit random)
    : m_clock(clock),
      m_gate(gate),
      m_hooks(std::move(hooks)),
      m_schedule(random ? std::move(random) : systemRandom()),
      m_politeness(politeness) {}

ScheduledRunner::~ScheduledRunner() { finishWorkers(); }

void ScheduledRunner::run() {
    while (!stopping()) {
        // Short of memory, a turn may fail; the task list is read again a second later.
        try {
            turn();
        } catch (...) {
            m_changed.store(true);
            m_clock.waitUntil(m_clock.monoNow() + std::chrono::seconds{1});
        }
    }
    finishWorkers();
}

void ScheduledRunner::turn() {
    // What the settings and the table say now, read with no lock of ours held.
    const long long interval = m_hooks.intervalText ? parseInterval(m_hooks.intervalText()) : 0;
    const std::optional<int> concurrency =
        m_hooks.concurrency ? std::optional<int>(m_hooks.concurrency()) : std::nullopt;
    std::optional<std::vector<ScheduledTask>> tasks;
    if (m_changed.exchange(false) && m_hooks.tasks) tasks = m_hooks.tasks();

    const ScheduleNow at = now();
    std::vector<TaskId> starts;
    ScheduleEvents events;
    MonoTime wake = MonoTime::max();
    {
        std::lock_guard lock(m_mutex);
        SchedulePoliteness politeness = m_politeness;
        if (concurrency) politeness.concurrency = *concurrency;
        m_schedule.setPoliteness(politeness);
        m_schedule.setGlobalInterval(interval);
        // The list first: a check that switched its task off ended after the list was read.
        if (tasks) m_schedule.setTasks(std::move(*tasks), at);
        for (const Result& result : std::exchange(m_results, {})) {
            m_schedule.finished(result.id, result.summary, at);
        }
        starts = m_schedule.step(at);
        events = m_schedule.takeEvents();
        wake = m_schedule.nextWake(at).value_or(MonoTime::max());
    }
    publish(events, at.local);
    dispatch(starts);
    if (events.passEnded) {
        // The pause is read as it begins, as the box says at that moment.
        const long long pause = m_hooks.intervalText ? parseInterval(m_hooks.intervalText()) : 0;
        const ScheduleNow pauseStart = now();
        std::lock_guard lock(m_mutex);
        m_schedule.beginPause(pause, pauseStart);
        return;
    }
    m_clock.waitUntil(wake);
}

void ScheduledRunner::notifyChanged() {
    m_changed.store(true);
    m_clock.wake();
}

void ScheduledRunner::setPoliteness(const SchedulePoliteness& politeness) {
    {
        std::lock_guard lock(m_mutex);
        m_politeness = politeness;
    }
    m_clock.wake();
}

void ScheduledRunner::stop() {
    m_stopRequested.store(true);
    m_clock.wake();
}

RunnerRhythm ScheduledRunner::rhythm() const {
    const ScheduleNow at = now();
    std::lock_guard lock(m_mutex);
    const ScheduleSummary summary = m_schedule.summary(at);
    RunnerRhythm rhythm{summary.passMode, summary.inFlight, std::nullopt};
    if (summary.nextDue) rhythm.nextDue = localAtMono(*summary.nextDue, at);
    return rhythm;
}

RunnerTaskTiming ScheduledRunner::taskTiming(TaskId id) const {
    const ScheduleNow at = now();
    std::lock_guard lock(m_mutex);
    const TaskTiming timing = m_schedule.timing(id, at);
    RunnerTaskTiming result{timing.wait, std::nullopt};
    if (timing.nextDue) result.nextDue = localAtMono(*timing.nextDue, at);
    return result;
}

bool ScheduledRunner::stopping() const { return m_stopRequested.load() || m_gate.stopped(); }

ScheduleNow ScheduledRunner::now() const { return ScheduleNow{m_clock.monoNow(), m_clock.localNow()}; }

void ScheduledRunner::publish(const ScheduleEvents& events, const CivilTime& local) {
    if (events.empty()) return;
    m_gate.apply([&] {
        for (const TaskNotice& notice : events.notices) {
            if (m_hooks.notice) m_hooks.notice(notice, noticeText(notice, local));
        }
        if (events.progress && m_hooks.passProgress)
            m_hooks.passProgress(events.progress->first, events.progress->second);
        if (events.pauseTicked && m_hooks.pauseSecond) m_hooks.pauseSecond();
        if (events.passEnded && m_hooks.passEnded) m_hooks.passEnded();
    });
}

void ScheduledRunner::dispatch(const std::vector<TaskId>& starts) {
    if (starts.empty()) return;
    bool noWorker = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.insert(m_jobs.end(), starts.begin(), starts.end());
        // The schedule never has more in flight than the concurrency, so neither has the pool.
        const std::size_t wanted = m_busyWorkers + m_jobs.size();
        while (m_workers.size() < wanted) {
            try {
                m_workers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // the workers there are share the checks
            }
        }
        noWorker = m_workers.empty();
    }
    m_jobReady.notify_all();
    if (!noWorker) return;
    // Not one thread could be made: the checks run here, one after another.
    for (;;) {
        TaskId id = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) return;
            id = m_jobs.front();
            m_jobs.pop_front();
        }
        const CheckSummary summary = runCheck(id);
        {
            std::lock_guard lock(m_mutex);
            m_results.push_back({id, summary});
        }
        m_clock.wake();
    }
}

void ScheduledRunner::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobReady.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_quit) return;
        const TaskId id = m_jobs.front();
        m_jobs.pop_front();
        ++m_busyWorkers;
        lock.unlock();
        const CheckSummary summary = runCheck(id);
        lock.lock();
        --m_busyWorkers;
        m_results.push_back({id, summary});
        lock.unlock();
        m_clock.wake();
        lock.lock();
    }
}

CheckSummary ScheduledRunner::runCheck(TaskId id) {
    if (stopping() || !m_hooks.check) return {};
    // A check keeps its own failures; anything that still escapes must not end the worker thread.
    try {
        return m_hooks.check(id);
    } catch (...) {
        return {};
    }
}

void ScheduledRunner::finishWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_jobs.clear();
        workers.swap(m_workers);
    }
    m_jobReady.notify_all();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace qv
