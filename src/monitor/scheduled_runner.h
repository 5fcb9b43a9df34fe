#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/check_summary.h"
#include "monitor/due_schedule.h"
#include "monitor/schedule_clock.h"
#include "text/gbk_text.h"

namespace qv {

class RunGate;

// What a runner reaches outside itself. `tasks`, `check`, `intervalText` and `concurrency` are
// called with no lock of the runner held; the others run under the run's gate, only while the run
// goes on, and must follow the listener rules of docs/threads.md. Texts are GBK.
struct RunnerHooks {
    // The tasks as they stand now, in table order: read as the run starts and after each
    // notifyChanged().
    std::function<std::vector<ScheduledTask>()> tasks;
    // One whole check of a task, on a worker thread of the runner; it writes the task's own status.
    std::function<CheckSummary(TaskId)> check;
    // 检测间隔 as typed: read each time the runner wakes, and for the pause as it begins.
    std::function<std::string()> intervalText;
    // 并发数, read each time the runner wakes; absent: the politeness given at construction.
    std::function<int()> concurrency;

    // A status to write into a task's cell, with its text ready. deadlinePassed asks for the task
    // to be switched off as well.
    std::function<void(const TaskNotice& notice, const std::string& status)> notice;
    // Pass mode: (done, total) of the pass under way, from (0, total) as it begins.
    std::function<void(int done, int total)> passProgress;
    // Pass mode: a pass ended (the time of "最近检测："); its pause begins next.
    std::function<void()> passEnded;
    // Pass mode: another second of the pause went by (the running time moves).
    std::function<void()> pauseSecond;
};

// The rhythm for the status bar: in interval mode "N 个任务检测中，下一次 HH:MM:SS" (rhythmText).
struct RunnerRhythm {
    bool passMode = true;
    int inFlight = 0;
    std::optional<CivilTime> nextDue;  // local time of the soonest start expected
};

// When a task's next check is expected, for its tooltip.
struct RunnerTaskTiming {
    TaskWait wait = TaskWait::notReady;
    std::optional<CivilTime> nextDue;
};

// Runs the checks of one worker run when they are due (see DueSchedule): on the calling thread it
// sleeps until the next due time or a change, and hands the checks to a pool of worker threads
// that grows up to the concurrency in use and lives for the run. It never spins: a loop iteration
// happens only when a check ends, something changes, a due time or the sleep's bound (10 s) comes.
//
// Stop: the owner stops the gate, then calls stop(); no check starts after that, and run() returns
// once the checks under way have ended (they abort through the gate).
class ScheduledRunner {
public:
    // No random source: jitter draws from a generator seeded by the system.
    ScheduledRunner(ScheduleClock& clock, RunGate& gate, RunnerHooks hooks,
                    SchedulePoliteness politeness = {}, RandomUnit random = {});
    ~ScheduledRunner();
    ScheduledRunner(const ScheduledRunner&) = delete;
    ScheduledRunner& operator=(const ScheduledRunner&) = delete;

    // Runs until stop() or until the gate is stopped. Once per runner.
    void run();
    // Any thread, under any lock: the task list or a setting that matters to it changed (a task's
    // tick, address, keywords, cookie choice or schedule; a row added or deleted; 检测间隔, 并发数).
    // Status writes need no call.
    void notifyChanged();
    // Any thread: the host gap, jitter or per-host limit changed; they apply from the next start.
    void setPoliteness(const SchedulePoliteness& politeness);
    void stop();

    RunnerRhythm rhythm() const;
    RunnerTaskTiming taskTiming(TaskId id) const;

private:
    struct Result {
        TaskId id;
        CheckSummary summary;
    };

    bool stopping() const;
    // One look at the tasks and the time: ended checks in, due checks out, then the sleep.
    void turn();
    ScheduleNow now() const;
    void publish(const ScheduleEvents& events, const CivilTime& local);
    void dispatch(const std::vector<TaskId>& starts);
    void work();
    CheckSummary runCheck(TaskId id);
    void finishWorkers();

    ScheduleClock& m_clock;
    RunGate& m_gate;
    const RunnerHooks m_hooks;
    std::atomic<bool> m_changed{true};
    std::atomic<bool> m_stopRequested{false};

    // A leaf lock: held only for the schedule's own steps and the hand-over of checks.
    mutable std::mutex m_mutex;
    DueSchedule m_schedule;
    SchedulePoliteness m_politeness;
    std::condition_variable m_jobReady;
    std::deque<TaskId> m_jobs;
    std::vector<Result> m_results;
    std::vector<std::thread> m_workers;
    std::size_t m_busyWorkers = 0;
    bool m_quit = false;
};

}  // namespace qv
