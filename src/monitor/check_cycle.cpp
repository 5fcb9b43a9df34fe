#include "monitor/check_cycle.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "monitor/check_scheduler.h"
#include "monitor/check_steps.h"
#include "monitor/failure_streaks.h"
#include "monitor/monitor_host.h"
#include "monitor/outcome_applier.h"
#include "monitor/run_gate.h"
#include "tasks/task_table.h"

namespace qv {

CheckCycle::CheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate)
    : m_table(table), m_host(host), m_seams(seams), m_gate(gate), m_startSeconds(seams.clock->seconds()) {}

void CheckCycle::run() {
    while (!m_gate.stopped()) {
        // Each check keeps its own failures; this catches the rest of a pass (its closing text),
        // so that the run goes on to the pause and the next pass.
        try {
            runPass();
        } catch (...) {
        }
        pause();
    }
}

void CheckCycle::runPass() {
    // Rows added during the pass wait for the next one.
    const std::vector<TaskSnapshot> tasks = m_table.taskSnapshots();
    if (m_seams.streaks) {
        std::vector<TaskId> ids;
        ids.reserve(tasks.size());
        for (const TaskSnapshot& task : tasks) ids.push_back(task.id);
        m_seams.streaks->keepOnly(ids);
    }
    std::vector<std::string> hostKeys;
    hostKeys.reserve(tasks.size());
    for (const TaskSnapshot& task : tasks) hostKeys.push_back(hostPortKey(task.url));
    // Counted from the snapshot: a task switched off during the pass still ends its check.
    const int total = static_cast<int>(std::ranges::count(tasks, true, &TaskSnapshot::enabled));
    int done = 0;  // under the gate, which orders the checks that end together
    if (total > 0) m_gate.apply([&] { m_host.showPassProgress(0, total); });
    runChecks(hostKeys, clampConcurrentChecks(m_host.concurrentChecks()), m_gate.abortFlag(),
              [&](std::size_t index) {
                  checkTask(tasks[index].id);
                  if (tasks[index].enabled) m_gate.apply([&] { m_host.showPassProgress(++done, total); });
              });
    if (m_gate.stopped()) {
        return;
    }
    const CivilTime now = m_seams.clock->localTime();
    m_gate.apply([&] { m_host.showLastCheck(now); });
}

void CheckCycle::pause() {
    // A text that is no positive number means no pause, and the elapsed time stays as it was.
    const long long seconds = parseInterval(m_host.intervalText());
    for (long long i = 0; i < seconds; ++i) {
        if (!m_seams.waitOneSecond(m_gate)) {
            return;
        }
        const std::int64_t elapsed = m_seams.clock->seconds() - m_startSeconds;
        if (!m_gate.apply([&] { m_host.showElapsedTime(elapsed); })) {
            return;
        }
    }
}

void CheckCycle::checkTask(TaskId id) {
    // Read right before the request, so an edit made meanwhile counts.
    const std::optional<TaskSnapshot> task = m_table.taskSnapshot(id);
    if (!task || !readyForCheck(*task)) return;
    try {
        checkSnapshot(*task);
    } catch (const std::exception& error) {
        // Short of memory, even the report may fail; the pass goes on without it.
        try {
            OutcomeApplier(m_table, m_host, m_seams, m_gate)
                .apply(*task, internalFailureOutcome(error.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            OutcomeApplier(m_table, m_host, m_seams, m_gate).apply(*task, internalFailureOutcome({}));
        } catch (...) {
        }
    }
}

void CheckCycle::checkSnapshot(const TaskSnapshot& task) {
    OutcomeApplier applier(m_table, m_host, m_seams, m_gate);
    std::optional<PreparedCheck> prepared = prepareCheck(m_table, task, m_seams.appDir);
    if (!prepared) return;
    if (!prepared->request) {
        applier.apply(task, cookieFaultOutcome(prepared->cookieFault));
        return;
    }
    FetchResult result = m_seams.fetch(*prepared->request, m_gate.abortFlag());
    if (m_gate.stopped()) return;
    const std::optional<Judgement> judgement = judgeFetch(task, std::move(result), m_gate.abortFlag());
    // A search cut short by Stop decides nothing.
    if (!judgement) return;
    applier.apply(task, judgement->outcome);
}

void runCheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate) {
    CheckCycle(table, host, seams, gate).run();
}

}  // namespace qv
