#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "monitor/check_scheduler.h"
#include "monitor/check_summary.h"
#include "monitor/schedule_clock.h"
#include "tasks/task_schedule.h"
#include "tasks/task_table.h"

namespace qv {

// A task is started at most once in this time, whatever its rhythm.
inline constexpr std::chrono::seconds kOncePerTask{1};
// A check that has run this long no longer holds its pass.
inline constexpr std::chrono::seconds kPassHold{10};
// The longest wait that doubling after throttling answers reaches.
inline constexpr std::chrono::seconds kLongestBackOff{3600};
// The longest wait a Retry-After is granted: a server that names next week is asked tomorrow.
inline constexpr std::chrono::seconds kLongestRetryAfter{24 * 3600};
// Ten years: a pause or interval text beyond that is read as that.
inline constexpr long long kLongestPauseSeconds = 10LL * 365 * 24 * 3600;
inline constexpr int kMostJitterPercent = 50;

// A task as the schedule sees it. The list handed to the schedule is in table order.
struct ScheduledTask {
    TaskId id = 0;
    std::string hostKey;  // hostPortKey of its address; empty counts against no host
    bool ready = false;   // ticked, with an address and keywords
    TaskSchedule schedule;
    // Changes whenever what is checked changes (address, keywords, cookie choice): the task is then
    // checked anew at once, and a back-off earned by the old address is forgotten.
    std::uint64_t revision = 0;
};

// The limits every start keeps.
struct SchedulePoliteness {
    int concurrency = kDefaultConcurrentChecks;  // checks in flight at once, 1-64
    int perHost = kChecksPerHost;                // checks in flight to one host:port
    std::chrono::milliseconds hostGap{0};        // least time between two starts to one host:port
    int jitterPercent = 0;                       // random ± percent on each interval, 0-50
};

// One moment, on both clocks.
struct ScheduleNow {
    MonoTime mono;
    CivilTime local;
};

// A status the schedule asks to be written into a task's cell.
struct TaskNotice {
    enum class Kind { sleeping, backedOff, deadlinePassed };
    Kind kind = Kind::sleeping;
    TaskId id = 0;
    CivilTime until;     // sleeping: when a window opens; backedOff: when the back-off ends
    int httpStatus = 0;  // backedOff: the answer that earned it
};

// What happened since the last takeEvents().
struct ScheduleEvents {
    std::vector<TaskNotice> notices;
    std::optional<std::pair<int, int>> progress;  // the latest (done, total) of the pass under way
    bool passEnded = false;                       // beginPause() is awaited
    bool pauseTicked = false;                     // another whole second of the pause went by
    bool empty() const { return notices.empty() && !progress && !passEnded && !pauseTicked; }
};

// Why a task is not being checked now.
enum class TaskWait { due, running, notReady, window, backOff, deadlinePassed, pass };
struct TaskTiming {
    TaskWait wait = TaskWait::notReady;
    std::optional<MonoTime> nextDue;  // when its next check is expected to start
};

struct ScheduleSummary {
    bool passMode = true;
    int inFlight = 0;
    std::optional<MonoTime> nextDue;  // the soonest expected start of a check not under way
};

// The local time that `at` will be, reckoned from `now` (whole seconds, rounded up).
CivilTime localAtMono(MonoTime at, const ScheduleNow& now);

// Uniform numbers in [0, 1), for the jitter.
using RandomUnit = std::function<double()>;

// When each task is checked, as a state machine without threads or clocks of its own: tasks and
// ended checks go in, the checks to start now, the statuses to write and the time to wake come out.
//
// Pass mode, while no ready task has an interval of its own: a pass starts every eligible task
// once in table order, then the pause (beginPause) follows. A check that has run 10 s no longer
// holds its pass; the task sits out later passes until it ends. Interval mode otherwise: each
// task is due at its last start plus its interval (the global 检测间隔 for a task without one, at
// least 1 s), or at once when that has passed, so a machine waking from sleep checks each overdue
// task once. In both, a task is never started while its check runs, nor twice within a second,
// nor outside its windows, during a back-off, or past its deadline; starts keep the concurrency,
// the per-host limit and the host gap, the soonest due first and table order among equals.
class DueSchedule {
public:
    explicit DueSchedule(RandomUnit random = {});

    void setPoliteness(const SchedulePoliteness& politeness);
    // The global 检测间隔 in seconds as parseInterval reads it; not positive means no pause.
    void setGlobalInterval(long long seconds);
    void setTasks(std::vector<ScheduledTask> tasks, const ScheduleNow& now);

    // The checks to start now, in order; each counts as started at `now`.
    std::vector<TaskId> step(const ScheduleNow& now);
    void finished(TaskId id, const CheckSummary& summary, const ScheduleNow& now);
    // After passEnded: the pause, in seconds, read as it begins; not positive means none.
    void beginPause(long long seconds, const ScheduleNow& now);

    ScheduleEvents takeEvents();
    // When step() has something to do next without a change or an ended check; nothing for never.
    std::optional<MonoTime> nextWake(const ScheduleNow& now) const;

    TaskTiming timing(TaskId id, const ScheduleNow& now) const;
    ScheduleSummary summary(const ScheduleNow& now) const;
    bool passMode() const { return m_passMode; }
    int inFlight() const { return static_cast<int>(m_running.size()); }

private:
    enum class PassRole { none, waiting };
    struct TaskState {
        ScheduledTask task;
        std::optional<MonoTime> lastStart;
        MonoTime due{};
        std::optional<MonoTime> notBefore;   // a back-off or a Retry-After
        int throttled = 0;                   // throttling answers in a row
        bool switchedOff = false;            // by its last check, until the task list is read again
        bool expired = false;                // past its deadline, and told so
        std::optional<CivilTime> sleepTold;  // the opening named in the last sleeping notice
        std::optional<MonoTime> sleepUntil;  // that opening on the monotonic clock
        PassRole pass = PassRole::none;
    };
    struct RunningCheck {
        std::string hostKey;
        MonoTime started{};
        std::uint64_t revision = 0;
        bool holdsPass = false;
    };
    struct HostState {
        int busy = 0;
        std::optional<MonoTime> lastStart;
    };
    enum class Phase { between, passing, ended, pausing };

    TaskState* find(TaskId id);
    const TaskState* find(TaskId id) const;
    bool active(const TaskState& state) const;
    std::chrono::nanoseconds intervalOf(const TaskState& state) const;
    std::chrono::nanoseconds jittered(std::chrono::nanoseconds interval);
    MonoTime earliestStart(const TaskState& state) const;
    // Whether a window holds `now`; tells the task's sleep once when none does.
    bool windowAllows(TaskState& state, const ScheduleNow& now);
    bool hostAllows(const std::string& hostKey, MonoTime now) const;
    std::optional<MonoTime> hostFreeAt(const std::string& hostKey) const;
    void start(TaskState& state, const ScheduleNow& now, bool inPass, std::vector<TaskId>& starts);
    void backOff(TaskState& state, const CheckSummary& summary, const ScheduleNow& now);
    void updateMode(const ScheduleNow& now);
    void expireDeadlines(const ScheduleNow& now);
    void stepIntervals(const ScheduleNow& now, std::vector<TaskId>& starts);
    void stepPasses(const ScheduleNow& now, std::vector<TaskId>& starts);
    bool beginPass(const ScheduleNow& now);
    void countPassDone(int count);
    void dropIdleHosts(MonoTime now);
    std::optional<MonoTime> passWake(const ScheduleNow& now) const;
    std::optional<MonoTime> intervalWake(const ScheduleNow& now) const;

    RandomUnit m_random;
    SchedulePoliteness m_politeness;
    std::chrono::seconds m_globalInterval{0};
    std::vector<TaskState> m_tasks;  // table order
    std::unordered_map<TaskId, std::size_t> m_index;
    std::unordered_map<TaskId, RunningCheck> m_running;
    std::unordered_map<std::string, HostState> m_hosts;
    ScheduleEvents m_events;

    bool m_passMode = true;
    Phase m_phase = Phase::between;
    MonoTime m_passStart{};
    MonoTime m_nextPassAt{};
    int m_passTotal = 0;
    int m_passDone = 0;
    MonoTime m_pauseStart{};
    long long m_pauseSeconds = 0;
    long long m_pauseTicks = 0;
};

}  // namespace qv
