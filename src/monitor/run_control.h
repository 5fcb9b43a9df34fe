#pragma once

#include <filesystem>
#include <memory>

namespace qv {

class TaskTable;
class MonitorHost;
struct MonitorSeams;

// Starts and stops the monitor worker. start() resets every status to black "初始" and starts a
// fresh worker; stop() returns at once, and nothing of the stopped run reaches the table, the
// status bar, the page copies or the speaker afterwards. Destruction stops and joins every worker.
// Used from one thread (the UI thread); a worker never waits for that thread.
class RunControl {
public:
    virtual ~RunControl() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The production run control: libcurl fetches, SDL sound, page copies under `appDir`.
std::unique_ptr<RunControl> makeRunControl(TaskTable& table, MonitorHost& host,
                                           const std::filesystem::path& appDir);

// The same over seams of the caller's choosing.
std::unique_ptr<RunControl> makeRunControl(TaskTable& table, MonitorHost& host, MonitorSeams seams);

}  // namespace qv
