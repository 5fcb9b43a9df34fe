#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "monitor/due_schedule.h"

namespace qv::test {

// Drives a DueSchedule as a runner would, on a time of its own that jumps from one wake to the
// next: each check ends after the time its task is given, with the answer its task is given. What
// the schedule did is kept for the test to read. A wake that is not ahead of the current time
// would make a runner spin, and fails the test.
class ScheduleSim {
public:
    // Monday 2026-12-14 09:00:00 unless told otherwise.
    explicit ScheduleSim(CivilTime localStart = CivilTime{2026, 12, 14, 9, 0, 0});

    using Duration = std::chrono::nanoseconds;

    DueSchedule& schedule() { return m_schedule; }
    ScheduleNow now() const;
    Duration elapsed() const { return m_mono - MonoTime{}; }

    // The tasks, with the list's order as table order.
    void setTasks(std::vector<ScheduledTask> tasks);
    // How each later check of the task goes: how long it takes and what it answers. At first every
    // check takes no time and answers 200.
    void answer(TaskId id, CheckSummary summary, Duration takes = Duration{0});
    // The uniform numbers the jitter draws, used in turn and again from the start.
    void setRandom(std::vector<double> values) { m_randoms = std::move(values); }
    // The pause each pass asks for as it ends, in seconds.
    void setPause(long long seconds) { m_pause = seconds; }

    // Steps the schedule at every wake and check end from now until just before `span` from now.
    void runFor(Duration span);
    // Moves time on without stepping: a machine asleep.
    void sleepFor(Duration span) { m_mono += span; }

    // Seconds from the start of the simulation of every start of `id`.
    std::vector<double> startsOf(TaskId id) const;
    // Every start, in order: (seconds, task).
    const std::vector<std::pair<double, TaskId>>& starts() const { return m_starts; }
    const std::vector<std::pair<double, TaskNotice>>& notices() const { return m_notices; }
    const std::vector<std::pair<int, int>>& progress() const { return m_progress; }
    // Seconds at which passes ended and pause seconds went by.
    const std::vector<double>& passEnds() const { return m_passEnds; }
    const std::vector<double>& pauseTicks() const { return m_pauseTicks; }
    int mostInFlight() const { return m_mostInFlight; }
    long long steps() const { return m_steps; }

private:
    struct Answer {
        CheckSummary summary;
        Duration takes{0};
    };
    double seconds() const;
    void stepOnce();
    double nextRandom();

    CivilTime m_localStart;
    MonoTime m_mono{};
    DueSchedule m_schedule;
    std::map<TaskId, Answer> m_answers;
    std::multimap<MonoTime, TaskId> m_ending;
    std::vector<double> m_randoms;
    std::size_t m_nextRandom = 0;
    long long m_pause = 0;
    std::vector<std::pair<double, TaskId>> m_starts;
    std::vector<std::pair<double, TaskNotice>> m_notices;
    std::vector<std::pair<int, int>> m_progress;
    std::vector<double> m_passEnds;
    std::vector<double> m_pauseTicks;
    int m_mostInFlight = 0;
    long long m_steps = 0;
};

// Short names for building task lists.
ScheduledTask task(TaskId id, std::optional<long long> intervalSeconds = std::nullopt,
                   std::string hostKey = {});
CheckSummary answered(int httpStatus, std::optional<long long> retryAfterSeconds = std::nullopt);

}  // namespace qv::test
