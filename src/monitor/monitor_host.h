#pragma once

#include <cstdint>
#include <string>

#include "tasks/task_id.h"
#include "text/gbk_text.h"

namespace qv {

// A hit as the check saw it, for notifications and the hit record. Texts are GBK.
struct TaskHit {
    CivilTime time;  // local date and time of the hit
    int serial = 0;  // the task's serial when the hit was written
    std::string url;
    std::string found;   // the keywords found, as the status cell lists them after its prefix
    TextAround context;  // the first keyword found, with up to 20 characters on either side
    // The page copy kept for this hit alone, relative to the program's folder with "/" between
    // names ("网页/命中记录/20261213-040506-example.com-3.txt"); empty for none.
    std::string copyFile;
};

// A task whose checks keep failing, or work again after that. Texts are GBK.
struct TaskAlert {
    enum class Kind { failing, recovered };
    Kind kind = Kind::failing;
    CivilTime time;
    int serial = 0;  // the task's serial when the alert was raised
    std::string url;
    std::string status;  // the status cell's text
    std::string cause;   // why the last check failed; empty when recovered
};

// What the monitor worker reads from the window and tells it, other than the task table. The app
// implements it thread-safely; every call is one whole step. Texts are GBK. The worker calls the
// show operations while it holds its run gate, and the task events while it also holds the table's
// lock, so an implementation must return without waiting for the UI thread, must not call into the
// table or RunControl, and may take only a leaf lock of its own (see docs/threads.md).
class MonitorHost {
public:
    virtual ~MonitorHost() = default;
    virtual std::string intervalText() const = 0;  // 编辑框_sleep
    virtual bool soundEnabled() const = 0;         // 选择框_声音
    virtual bool saveEnabled() const = 0;          // 选择框_保存
    // 编辑框_threads: checks in flight at once during a pass, read as each pass starts. A host
    // that has no such box keeps the one-at-a-time pass.
    virtual int concurrentChecks() const { return 1; }
    // The run has been going for `seconds` since Start: shown after each second of a pause.
    virtual void showElapsedTime(std::int64_t seconds) = 0;
    // A pass over the table ended at the local date and time `time`.
    virtual void showLastCheck(const CivilTime& time) = 0;
    // `done` of the `total` enabled tasks of the pass under way have been checked: told with 0 as a
    // pass over enabled tasks starts and again as each of their checks ends, always before the
    // pass's showLastCheck. A host that shows no progress leaves it.
    virtual void showPassProgress(int /*done*/, int /*total*/) {}
    // A check's outcome was written into task `id` at `time`: told once per check that reached the
    // table, before its hit or alert.
    virtual void taskChecked(TaskId /*id*/, const CivilTime& /*time*/) {}
    // A task's keywords were found: told once per hit, in the same step as its status.
    virtual void taskHit(const TaskHit& /*hit*/) {}
    // A task began to fail again and again, or works again after that.
    virtual void taskAlert(const TaskAlert& /*alert*/) {}
};

}  // namespace qv
