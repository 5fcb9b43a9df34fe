#pragma once

#include "monitor/check_steps.h"

namespace qv {

class MonitorHost;
class RunGate;
class TaskTable;
struct MonitorSeams;

// Puts a check's outcome into effect, all of it or nothing: under one hold of the run gate and one
// hold of the table's lock, the task's status (and for a hit its tick and colour), its page copies,
// its line in the hit record, its failure streak, its line in the check log and the host's events
// (the hit, an alert, the time of the check) all name the serial the task holds at that moment.
// When the run has stopped, or the task went or was edited since its snapshot, nothing happens.
// The page copies are written aside before the locks and only renamed into place under them
// (docs/threads.md says what else runs under the table's lock, and why).
class OutcomeApplier {
public:
    OutcomeApplier(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate);

    // True when the outcome was applied.
    bool apply(const TaskSnapshot& task, const CheckOutcome& outcome);

private:
    TaskTable& m_table;
    MonitorHost& m_host;
    const MonitorSeams& m_seams;
    RunGate& m_gate;
};

}  // namespace qv
