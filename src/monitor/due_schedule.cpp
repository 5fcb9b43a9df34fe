#include "monitor/due_schedule.h"

#include <algorithm>

namespace qv {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using std::chrono::seconds;

namespace {

// Answers by which a site says it is asked too often, or refuses for now.
bool throttling(int status) { return status == 403 || status == 412 || status == 429 || status == 503; }
// The two of them whose Retry-After names the time to come back.
bool namesRetryTime(int status) { return status == 429 || status == 503; }

MonoTime later(MonoTime a, const std::optional<MonoTime>& b) { return b && *b > a ? *b : a; }

// Enough doublings to pass any bound; more only risk overflow.
constexpr int kMostThrottledCount = 32;

}  // namespace

DueSchedule::DueSchedule(RandomUnit random) : m_random(std::move(random)) {}

void DueSchedule::setPoliteness(const SchedulePoliteness& politeness) {
    m_politeness.concurrency = clampConcurrentChecks(politeness.concurrency);
    m_politeness.perHost = std::max(1, politeness.perHost);
    m_politeness.hostGap = std::max(0ms, politeness.hostGap);
    m_politeness.jitterPercent = std::clamp(politeness.jitterPercent, 0, kMostJitterPercent);
}

void DueSchedule::setGlobalInterval(long long seconds) {
    const std::chrono::seconds value{std::clamp(seconds, 0LL, kLongestPauseSeconds)};
    if (value == m_globalInterval) return;
    m_globalInterval = value;
    // Tasks that follow it take the new rhythm at once.
    for (TaskState& state : m_tasks) {
        if (!state.task.schedule.interval && state.lastStart && !m_running.contains(state.task.id)) {
            state.due = *state.lastStart + jittered(intervalOf(state));
        }
    }
}

void DueSchedule::setTasks(std::vector<ScheduledTask> tasks, const ScheduleNow& now) {
    std::vector<TaskState> next;
    next.reserve(tasks.size());
    std::unordered_map<TaskId, std::size_t> index;
    std::vector<bool> carried(m_tasks.size(), false);
    for (ScheduledTask& task : tasks) {
        if (index.contains(task.id)) continue;  // a list naming a task twice keeps its first place
        TaskState state;
        state.due = now.mono;
        if (const auto old = m_index.find(task.id); old != m_index.end()) {
            carried[old->second] = true;
            state = std::move(m_tasks[old->second]);
            const ScheduledTask before = std::move(state.task);
            state.task = std::move(task);
            state.switchedOff = false;  // the list read now shows whether it still is
            if (before.revision != state.task.revision || (!before.ready && state.task.ready)) {
                // Checked anew: a new address, or ticked again by hand.
                state.due = now.mono;
                state.notBefore.reset();
                state.throttled = 0;
                state.expired = false;
                state.sleepTold.reset();
                state.sleepUntil.reset();
            } else {
                const TaskSchedule& was = before.schedule;
                const TaskSchedule& is = state.task.schedule;
                if (was.interval != is.interval) {
                    state.due = state.lastStart ? *state.lastStart + jittered(intervalOf(state)) : now.mono;
                }
                if (was.windows != is.windows) {
                    state.sleepTold.reset();
                    state.sleepUntil.reset();
                }
                if (!(was == is)) state.expired = false;
            }
        } else {
            state.task = std::move(task);
        }
        index.emplace(state.task.id, next.size());
        next.push_back(std::move(state));
    }
    // Members of the pass under way that were deleted count as ended.
    int gone = 0;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        if (!carried[i] && m_tasks[i].pass == PassRole::waiting) ++gone;
    }
    m_tasks = std::move(next);
    m_index = std::move(index);
    if (gone > 0 && m_phase == Phase::passing) countPassDone(gone);
    dropIdleHosts(now.mono);
}

std::vector<TaskId> DueSchedule::step(const ScheduleNow& now) {
    updateMode(now);
    expireDeadlines(now);
    std::vector<TaskId> starts;
    if (m_passMode) {
        stepPasses(now, starts);
    } else {
        stepIntervals(now, starts);
    }
    return starts;
}

void DueSchedule::finished(TaskId id, const CheckSummary& summary, const ScheduleNow& now) {
    const auto running = m_running.find(id);
    if (running == m_running.end()) return;
    const RunningCheck check = std::move(running->second);
    m_running.erase(running);
    if (!check.hostKey.empty()) {
        if (const auto host = m_hosts.find(check.hostKey); host != m_hosts.end() && host->second.busy > 0) {
            --host->second.busy;
        }
    }
    if (check.holdsPass && m_phase == Phase::passing) countPassDone(1);
    TaskState* state = find(id);
    if (!state) return;
    if (summary.switchedOff) state->switchedOff = true;
    if (state->task.revision != check.revision) {
        // Edited while it ran: what came back was about the old address.
        state->due = now.mono;
        return;
    }
    const MonoTime started = state->lastStart.value_or(check.started);
    state->due = std::max(started + jittered(intervalOf(*state)), now.mono);
    backOff(*state, summary, now);
}

void DueSchedule::backOff(TaskState& state, const CheckSummary& summary, const ScheduleNow& now) {
    state.notBefore.reset();
    const int status = summary.httpStatus;
    if (summary.succeeded) state.throttled = 0;
    if (namesRetryTime(status) && summary.retryAfter) {
        state.notBefore = now.mono + std::clamp<nanoseconds>(*summary.retryAfter, 0s, kLongestRetryAfter);
    } else if (throttling(status)) {
        state.throttled = std::min(state.throttled + 1, kMostThrottledCount);
        const nanoseconds base = intervalOf(state);
        nanoseconds wait = base;
        for (int i = 0; i < state.throttled && wait < kLongestBackOff; ++i) wait *= 2;
        // An interval longer than the bound is never shortened by a back-off.
        wait = std::max(base, std::min<nanoseconds>(wait, kLongestBackOff));
        state.notBefore = state.lastStart.value_or(now.mono) + wait;
    }
    // A wait no longer than the rhythm's own is no back-off worth a status.
    const MonoTime rhythm = m_passMode ? now.mono : state.due;
    if (!state.notBefore || *state.notBefore <= rhythm) {
        state.notBefore.reset();
        return;
    }
    m_events.notices.push_back(
        {TaskNotice::Kind::backedOff, state.task.id, localAtMono(*state.notBefore, now), status});
}

void DueSchedule::beginPause(long long seconds, const ScheduleNow& now) {
    if (m_phase != Phase::ended) return;
    const long long pause = std::clamp(seconds, 0LL, kLongestPauseSeconds);
    if (pause == 0) {
        m_phase = Phase::between;
        m_nextPassAt = m_passStart + kOncePerTask;
        return;
    }
    m_phase = Phase::pausing;
    m_pauseStart = now.mono;
    m_pauseSeconds = pause;
    m_pauseTicks = 0;
}

ScheduleEvents DueSchedule::takeEvents() { return std::exchange(m_events, ScheduleEvents{}); }

std::optional<MonoTime> DueSchedule::nextWake(const ScheduleNow& now) const {
    std::optional<MonoTime> best = m_passMode ? passWake(now) : intervalWake(now);
    for (const TaskState& state : m_tasks) {
        const std::optional<CivilTime>& deadline = state.task.schedule.deadline;
        if (!deadline || !active(state) || m_running.contains(state.task.id)) continue;
        const MonoTime at = now.mono + seconds{secondsBetween(now.local, *deadline)};
        if (at > now.mono && (!best || at < *best)) best = at;
    }
    return best;
}

TaskTiming DueSchedule::timing(TaskId id, const ScheduleNow& now) const {
    const TaskState* state = find(id);
    if (!state || ((!state->task.ready || state->switchedOff) && !m_running.contains(id))) return {};
    if (m_running.contains(id)) return {TaskWait::running, std::nullopt};
    if (state->expired) return {TaskWait::deadlinePassed, std::nullopt};
    TaskTiming timing{TaskWait::due, now.mono};
    if (!m_passMode) {
        timing.nextDue =
            std::max(state->due, state->lastStart ? *state->lastStart + kOncePerTask : state->due);
    } else if (m_phase == Phase::pausing) {
        timing = {TaskWait::pass, m_pauseStart + seconds{m_pauseSeconds}};
    } else if (m_phase == Phase::between) {
        timing = {TaskWait::pass, std::max(m_nextPassAt, now.mono)};
    } else if (state->pass != PassRole::waiting) {
        timing.wait = TaskWait::pass;  // the next pass, once this one and its pause have ended
    }
    if (state->notBefore && *state->notBefore > *timing.nextDue)
        timing = {TaskWait::backOff, state->notBefore};
    timing.nextDue = std::max(*timing.nextDue, now.mono);
    const CivilTime local = localAtMono(*timing.nextDue, now);
    if (const std::optional<CivilTime> opening = nextOpening(state->task.schedule.windows, local)) {
        timing = {TaskWait::window, *timing.nextDue + seconds{secondsBetween(local, *opening)}};
    }
    return timing;
}

ScheduleSummary DueSchedule::summary(const ScheduleNow& now) const {
    ScheduleSummary result{m_passMode, inFlight(), std::nullopt};
    for (const TaskState& state : m_tasks) {
        const TaskTiming next = timing(state.task.id, now);
        if (next.nextDue && (!result.nextDue || *next.nextDue < *result.nextDue))
            result.nextDue = next.nextDue;
    }
    return result;
}

DueSchedule::TaskState* DueSchedule::find(TaskId id) {
    const auto at = m_index.find(id);
    return at == m_index.end() ? nullptr : &m_tasks[at->second];
}

const DueSchedule::TaskState* DueSchedule::find(TaskId id) const {
    const auto at = m_index.find(id);
    return at == m_index.end() ? nullptr : &m_tasks[at->second];
}

bool DueSchedule::active(const TaskState& state) const {
    return state.task.ready && !state.switchedOff && !state.expired;
}

nanoseconds DueSchedule::intervalOf(const TaskState& state) const {
    if (state.task.schedule.interval) return *state.task.schedule.interval;
    return std::max<nanoseconds>(m_globalInterval, kOncePerTask);
}

nanoseconds DueSchedule::jittered(nanoseconds interval) {
    if (m_politeness.jitterPercent == 0 || !m_random) return interval;
    const double unit = std::clamp(m_random(), 0.0, 1.0);
    const double factor = 1.0 + (2.0 * unit - 1.0) * m_politeness.jitterPercent / 100.0;
    const nanoseconds result{static_cast<nanoseconds::rep>(static_cast<double>(interval.count()) * factor)};
    return std::max<nanoseconds>(result, kOncePerTask);
}

MonoTime DueSchedule::earliestStart(const TaskState& state) const {
    MonoTime at = state.due;
    if (state.lastStart) at = std::max(at, *state.lastStart + kOncePerTask);
    return later(at, state.notBefore);
}

bool DueSchedule::windowAllows(TaskState& state, const ScheduleNow& now) {
    const std::optional<CivilTime> opening = nextOpening(state.task.schedule.windows, now.local);
    if (!opening) {
        state.sleepTold.reset();
        state.sleepUntil.reset();
        return true;
    }
    state.sleepUntil = now.mono + seconds{secondsBetween(now.local, *opening)};
    if (!state.sleepTold || !sameTime(*state.sleepTold, *opening)) {
        state.sleepTold = opening;
        m_events.notices.push_back({TaskNotice::Kind::sleeping, state.task.id, *opening, 0});
    }
    return false;
}

bool DueSchedule::hostAllows(const std::string& hostKey, MonoTime now) const {
    if (hostKey.empty()) return true;
    const auto host = m_hosts.find(hostKey);
    if (host == m_hosts.end()) return true;
    if (host->second.busy >= m_politeness.perHost) return false;
    const std::optional<MonoTime> free = hostFreeAt(hostKey);
    return !free || *free <= now;
}

std::optional<MonoTime> DueSchedule::hostFreeAt(const std::string& hostKey) const {
    if (hostKey.empty() || m_politeness.hostGap <= 0ms) return std::nullopt;
    const auto host = m_hosts.find(hostKey);
    if (host == m_hosts.end() || !host->second.lastStart) return std::nullopt;
    return *host->second.lastStart + m_politeness.hostGap;
}

void DueSchedule::start(TaskState& state, const ScheduleNow& now, bool inPass, std::vector<TaskId>& starts) {
    state.lastStart = now.mono;
    state.pass = PassRole::none;
    // The check writes a status of its own over any sleep that was told.
    state.sleepTold.reset();
    state.sleepUntil.reset();
    m_running[state.task.id] = RunningCheck{state.task.hostKey, now.mono, state.task.revision, inPass};
    if (!state.task.hostKey.empty()) {
        HostState& host = m_hosts[state.task.hostKey];
        ++host.busy;
        host.lastStart = now.mono;
    }
    starts.push_back(state.task.id);
}

void DueSchedule::expireDeadlines(const ScheduleNow& now) {
    for (TaskState& state : m_tasks) {
        const std::optional<CivilTime>& deadline = state.task.schedule.deadline;
        if (!deadline || !active(state) || m_running.contains(state.task.id)) continue;
        if (!reached(now.local, *deadline)) continue;
        state.expired = true;
        m_events.notices.push_back({TaskNotice::Kind::deadlinePassed, state.task.id, *deadline, 0});
    }
}

void DueSchedule::stepIntervals(const ScheduleNow& now, std::vector<TaskId>& starts) {
    struct Candidate {
        MonoTime at;
        std::size_t order;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        TaskState& state = m_tasks[i];
        if (!active(state) || m_running.contains(state.task.id)) continue;
        const MonoTime at = earliestStart(state);
        if (at > now.mono || !windowAllows(state, now)) continue;
        candidates.push_back({at, i});
    }
    // The longest overdue first; table order among those due at the same moment.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.at < b.at; });
    for (const Candidate& candidate : candidates) {
        if (inFlight() >= m_politeness.concurrency) break;
        TaskState& state = m_tasks[candidate.order];
        if (hostAllows(state.task.hostKey, now.mono)) start(state, now, false, starts);
    }
}

std::optional<MonoTime> DueSchedule::intervalWake(const ScheduleNow& now) const {
    std::optional<MonoTime> best;
    auto consider = [&](MonoTime at) {
        if (!best || at < *best) best = at;
    };
    for (const TaskState& state : m_tasks) {
        if (!active(state) || m_running.contains(state.task.id)) continue;
        const MonoTime at = earliestStart(state);
        if (at > now.mono) {
            consider(at);
        } else if (state.sleepUntil) {
            consider(*state.sleepUntil);
        } else if (const std::optional<MonoTime> free = hostFreeAt(state.task.hostKey);
                   free && *free > now.mono) {
            consider(*free);
        }
        // Otherwise held by the limits on checks in flight: the end of a check wakes the runner.
    }
    return best;
}

void DueSchedule::dropIdleHosts(MonoTime now) {
    std::erase_if(m_hosts, [&](const auto& entry) {
        const HostState& host = entry.second;
        return host.busy == 0 && (!host.lastStart || *host.lastStart + m_politeness.hostGap <= now);
    });
}

CivilTime localAtMono(MonoTime at, const ScheduleNow& now) {
    return addSeconds(now.local, std::chrono::ceil<seconds>(at - now.mono).count());
}

}  // namespace qv
