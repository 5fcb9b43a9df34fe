// The pass mode of DueSchedule: passes over the table in order, each followed by the global pause.
#include "monitor/due_schedule.h"

#include <algorithm>

namespace qv {

using std::chrono::seconds;

void DueSchedule::updateMode(const ScheduleNow& now) {
    const bool passMode = std::none_of(m_tasks.begin(), m_tasks.end(), [&](const TaskState& state) {
        return active(state) && state.task.schedule.interval.has_value();
    });
    if (passMode == m_passMode) return;
    m_passMode = passMode;
    // Whatever pass or pause was under way ends here; checks in flight go on and are counted as
    // they end, but hold no pass.
    for (TaskState& state : m_tasks) state.pass = PassRole::none;
    for (auto& entry : m_running) entry.second.holdsPass = false;
    m_phase = Phase::between;
    m_nextPassAt = now.mono;
    m_passTotal = 0;
    m_passDone = 0;
}

bool DueSchedule::beginPass(const ScheduleNow& now) {
    int members = 0;
    for (TaskState& state : m_tasks) {
        state.pass = PassRole::none;
        // A straggler of an earlier pass sits this one out.
        if (!active(state) || m_running.contains(state.task.id)) continue;
        if (state.notBefore && *state.notBefore > now.mono) continue;
        if (!windowAllows(state, now)) continue;
        state.pass = PassRole::waiting;
        ++members;
    }
    // With nothing to check there is no pass: no progress, no pass time, no pause.
    if (members == 0) return false;
    m_phase = Phase::passing;
    m_passStart = now.mono;
    m_passTotal = members;
    m_passDone = 0;
    m_events.progress = std::pair{0, members};
    return true;
}

void DueSchedule::countPassDone(int count) {
    m_passDone = std::min(m_passDone + count, m_passTotal);
    m_events.progress = std::pair{m_passDone, m_passTotal};
}

void DueSchedule::stepPasses(const ScheduleNow& now, std::vector<TaskId>& starts) {
    if (m_phase == Phase::pausing) {
        const long long ticks = std::min<long long>((now.mono - m_pauseStart) / seconds{1}, m_pauseSeconds);
        if (ticks > m_pauseTicks) {
            m_pauseTicks = ticks;
            m_events.pauseTicked = true;
        }
        if (m_pauseTicks < m_pauseSeconds) return;
        m_phase = Phase::between;
        m_nextPassAt = m_passStart + kOncePerTask;
    }
    if (m_phase == Phase::ended) return;
    if (m_phase == Phase::between && (now.mono < m_nextPassAt || !beginPass(now))) return;

    for (TaskState& state : m_tasks) {
        if (state.pass != PassRole::waiting) continue;
        if (!active(state)) {
            // Unticked, switched off or past its deadline since the pass began.
            state.pass = PassRole::none;
            countPassDone(1);
            continue;
        }
        if (inFlight() >= m_politeness.concurrency) continue;
        if (state.lastStart && now.mono < *state.lastStart + kOncePerTask) continue;
        if (!hostAllows(state.task.hostKey, now.mono)) continue;
        if (!windowAllows(state, now)) {
            state.pass = PassRole::none;
            countPassDone(1);
            continue;
        }
        start(state, now, true, starts);
    }

    const bool waiting = std::any_of(m_tasks.begin(), m_tasks.end(),
                                     [](const TaskState& state) { return state.pass == PassRole::waiting; });
    const bool held = std::any_of(m_running.begin(), m_running.end(), [&](const auto& entry) {
        return entry.second.holdsPass && now.mono < entry.second.started + kPassHold;
    });
    if (waiting || held) return;
    // Checks past the hold go on without the pass; their tasks sit out passes until they end.
    for (auto& entry : m_running) entry.second.holdsPass = false;
    m_phase = Phase::ended;
    m_events.passEnded = true;
}

std::optional<MonoTime> DueSchedule::passWake(const ScheduleNow& now) const {
    std::optional<MonoTime> best;
    auto consider = [&](MonoTime at) {
        if (at > now.mono && (!best || at < *best)) best = at;
    };
    switch (m_phase) {
        case Phase::pausing:
            consider(m_pauseStart + seconds{m_pauseTicks + 1});
            break;
        case Phase::ended:
            break;  // the runner begins the pause at once
        case Phase::between:
            if (now.mono < m_nextPassAt) {
                consider(m_nextPassAt);
                break;
            }
            // No pass could begin: wake when a task may join one.
            for (const TaskState& state : m_tasks) {
                if (!active(state) || m_running.contains(state.task.id)) continue;
                if (state.sleepUntil) consider(*state.sleepUntil);
                if (state.notBefore) consider(*state.notBefore);
            }
            break;
        case Phase::passing:
            for (const TaskState& state : m_tasks) {
                if (state.pass != PassRole::waiting) continue;
                if (state.lastStart) consider(*state.lastStart + kOncePerTask);
                if (const std::optional<MonoTime> free = hostFreeAt(state.task.hostKey)) consider(*free);
            }
            for (const auto& entry : m_running) {
                if (entry.second.holdsPass) consider(entry.second.started + kPassHold);
            }
            break;
    }
    return best;
}

}  // namespace qv
