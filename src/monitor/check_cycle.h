#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "monitor/monitor_clock.h"
#include "monitor/page_copy.h"
#include "tasks/task_table.h"
#include "web/fetch.h"

namespace qv {

class CheckLog;
class FailureStreaks;
class HitRecord;
class MonitorHost;
class RunGate;
class SoundDevice;

// One whole fetch; when `abort` becomes true the transfer under way is abandoned.
using FetchFunction = std::function<FetchResult(const FetchRequest&, const std::atomic<bool>& abort)>;
// One second's pause between passes; returns false, early, once the run has stopped.
using WaitFunction = std::function<bool(RunGate&)>;

// Everything the check cycle reaches beyond the table and the window.
struct MonitorSeams {
    std::filesystem::path appDir;  // cookie files and alert sounds
    FetchFunction fetch;
    std::shared_ptr<SoundDevice> sound;
    std::shared_ptr<const PageCopyWriter> copies;
    std::shared_ptr<const MonitorClock> clock;
    WaitFunction waitOneSecond;
    std::shared_ptr<CheckLog> log;         // every check's outcome; none is kept when null
    std::shared_ptr<HitRecord> hitRecord;  // a line for every hit; none is kept when null
    // Failed checks in a row, kept across runs; the host is told of no failing task when null.
    std::shared_ptr<FailureStreaks> streaks;
};

// libcurl fetches, the SDL sound device, page copies, the system clock and the daily check log
// under `appDir`.
MonitorSeams productionSeams(const std::filesystem::path& appDir);
// The fetch of productionSeams: one exchange over a libcurl platform of its own.
FetchResult productionFetch(const FetchRequest& request, const std::atomic<bool>& abort);

// The monitor worker's routine: pass after pass over the task table, each followed by the pause
// that the interval box asks for, until the run's gate is stopped. Each check is the steps of
// check_steps.h, its outcome applied whole by an OutcomeApplier.
class CheckCycle {
public:
    // Takes the start time that the running time counts from.
    CheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate);

    // Passes and pauses until the run stops.
    void run();
    // Checks every task row once, up to the host's number of checks at a time, telling the host
    // how many of the enabled ones have ended as each ends, then shows the time of the pass.
    void runPass();
    // The pause after a pass: the interval read now, one second at a time.
    void pause();
    // Checks the task as it stands now; its outcome goes to the task wherever it stands when it
    // comes, and nowhere once it was deleted or edited. Whatever fails inside the check stays in
    // it: the task then reads "异常：检测出错" with the failure as its cause, and the pass goes on.
    void checkTask(TaskId id);

private:
    void checkSnapshot(const TaskSnapshot& task);

    TaskTable& m_table;
    MonitorHost& m_host;
    const MonitorSeams& m_seams;
    RunGate& m_gate;
    std::int64_t m_startSeconds;
};

// Runs a fresh cycle on the calling thread until `gate` is stopped.
void runCheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate);

}  // namespace qv
