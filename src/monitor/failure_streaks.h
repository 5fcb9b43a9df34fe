#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/monitor_host.h"
#include "tasks/task_table.h"

namespace qv {

// Failed checks in a row, task by task, kept for as long as the program runs (across Start and
// Stop). A task that fails kFailuresBeforeAlert checks in a row raises one alert, and one more at
// its next success; passes in between raise nothing. Thread-safe: checks that end together may
// tell it at once. Its mutex is a leaf lock (docs/threads.md).
class FailureStreaks {
public:
    static constexpr int kFailuresBeforeAlert = 3;

    // One written outcome of the task's check, with the address and keywords it was checked with.
    // An address or keyword list other than last time starts the task afresh. Returns the alert
    // this outcome raises, if any.
    std::optional<TaskAlert::Kind> record(TaskId id, std::string_view url, std::string_view keywords,
                                          bool failed);
    // Forgets every task but those in `ids` (the ones still in the table).
    void keepOnly(const std::vector<TaskId>& ids);

private:
    struct Streak {
        std::string url;
        std::string keywords;
        int failures = 0;
        bool alerted = false;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<TaskId, Streak> m_streaks;
};

}  // namespace qv
