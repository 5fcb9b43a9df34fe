#include "schedule_sim.h"

#include <gtest/gtest.h>

#include "tasks/schedule_calendar.h"

namespace qv::test {

ScheduleSim::ScheduleSim(CivilTime localStart)
    : m_localStart(localStart), m_schedule([this] { return nextRandom(); }) {}

ScheduleNow ScheduleSim::now() const {
    const auto whole = std::chrono::floor<std::chrono::seconds>(m_mono - MonoTime{});
    return ScheduleNow{m_mono, addSeconds(m_localStart, whole.count())};
}

double ScheduleSim::seconds() const { return std::chrono::duration<double>(m_mono - MonoTime{}).count(); }

double ScheduleSim::nextRandom() {
    if (m_randoms.empty()) return 0.5;
    const double value = m_randoms[m_nextRandom % m_randoms.size()];
    ++m_nextRandom;
    return value;
}

void ScheduleSim::setTasks(std::vector<ScheduledTask> tasks) { m_schedule.setTasks(std::move(tasks), now()); }

void ScheduleSim::answer(TaskId id, CheckSummary summary, Duration takes) {
    m_answers[id] = {summary, takes};
}

void ScheduleSim::stepOnce() {
    ++m_steps;
    for (const TaskId id : m_schedule.step(now())) {
        m_starts.emplace_back(seconds(), id);
        const auto found = m_answers.find(id);
        m_ending.emplace(m_mono + (found == m_answers.end() ? Duration{0} : found->second.takes), id);
    }
    m_mostInFlight = std::max(m_mostInFlight, m_schedule.inFlight());
    ScheduleEvents events = m_schedule.takeEvents();
    for (const TaskNotice& notice : events.notices) m_notices.emplace_back(seconds(), notice);
    if (events.progress) m_progress.push_back(*events.progress);
    if (events.pauseTicked) m_pauseTicks.push_back(seconds());
    if (events.passEnded) {
        m_passEnds.push_back(seconds());
        m_schedule.beginPause(m_pause, now());
        stepOnce();
    }
}

void ScheduleSim::runFor(Duration span) {
    const MonoTime end = m_mono + span;
    // Far more than any test's tasks could start and end at one instant.
    constexpr int kMostStepsAtOnce = 10'000;
    int stepsNow = 0;
    for (;;) {
        if (++stepsNow > kMostStepsAtOnce) {
            ADD_FAILURE() << "checks start again and again at one instant: a runner would spin";
            return;
        }
        stepOnce();
        // Checks that end now end before the schedule looks again.
        if (!m_ending.empty() && m_ending.begin()->first <= m_mono) {
            while (!m_ending.empty() && m_ending.begin()->first <= m_mono) {
                const TaskId id = m_ending.begin()->second;
                m_ending.erase(m_ending.begin());
                const auto found = m_answers.find(id);
                m_schedule.finished(id, found == m_answers.end() ? answered(200) : found->second.summary,
                                    now());
            }
            continue;
        }
        std::optional<MonoTime> next = m_schedule.nextWake(now());
        if (next && *next <= m_mono) {
            ADD_FAILURE() << "the schedule asks to wake at once: a runner would spin";
            return;
        }
        if (!m_ending.empty() && (!next || m_ending.begin()->first < *next)) next = m_ending.begin()->first;
        if (!next || *next >= end) {
            m_mono = end;
            return;
        }
        m_mono = *next;
        stepsNow = 0;
    }
}

std::vector<double> ScheduleSim::startsOf(TaskId id) const {
    std::vector<double> out;
    for (const auto& [at, started] : m_starts) {
        if (started == id) out.push_back(at);
    }
    return out;
}

ScheduledTask task(TaskId id, std::optional<long long> intervalSeconds, std::string hostKey) {
    ScheduledTask t;
    t.id = id;
    t.ready = true;
    t.hostKey = hostKey.empty() ? "host" + std::to_string(id) + ":80" : std::move(hostKey);
    if (intervalSeconds) t.schedule.interval = std::chrono::seconds{*intervalSeconds};
    return t;
}

CheckSummary answered(int httpStatus, std::optional<long long> retryAfterSeconds) {
    CheckSummary summary;
    summary.httpStatus = httpStatus;
    summary.succeeded = httpStatus == 200;
    if (retryAfterSeconds) summary.retryAfter = std::chrono::seconds{*retryAfterSeconds};
    return summary;
}

}  // namespace qv::test
