#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/check_cycle.h"
#include "monitor/check_log.h"
#include "monitor/monitor_clock.h"
#include "monitor/monitor_host.h"
#include "monitor/sound_device.h"

namespace qv {
class TaskTable;
}

namespace qv::test {

// The window's side of the worker: settings to read, and what the worker shows as the status bar
// would show it (part 0 the elapsed time, part 1 the last pass), kept as the last text of each part
// and a count of writes (no history, so endless runs stay flat). The first progress and pass calls
// are kept in order as well, up to a bound that keeps endless runs flat too.
class FakeHost final : public MonitorHost {
public:
    std::string intervalText() const override;
    bool soundEnabled() const override;
    bool saveEnabled() const override;
    int concurrentChecks() const override { return m_checks.load(); }
    void showElapsedTime(std::int64_t seconds) override;
    void showLastCheck(const CivilTime& time) override;
    void showPassProgress(int done, int total) override;
    void taskHit(const TaskHit& hit) override;
    void taskAlert(const TaskAlert& alert) override;
    void taskChecked(TaskId id, const CivilTime& time) override;

    // The first 256 hits, alerts and checked tasks told, in order.
    std::vector<TaskHit> hits() const;
    std::vector<TaskAlert> alerts() const;
    std::vector<TaskId> checked() const;

    void setInterval(std::string text);
    void setSound(bool on);
    void setSave(bool on);
    void setConcurrentChecks(int checks) { m_checks = checks; }
    std::string statusBarText(int part) const;
    long long statusBarWrites(int part) const;
    // "3/5" for each progress call and "pass" for each showLastCheck, in the order they came; the
    // first 256 only, so endless runs stay flat.
    std::vector<std::string> passEvents() const;
    // Called after each status bar write, on the writing thread, outside the host's lock.
    void onStatusBarText(std::function<void(int part, const std::string& text)> hook);

private:
    void setStatusBarText(int part, const std::string& text);
    void recordPassEvent(std::string event);

    mutable std::mutex m_mutex;
    std::string m_interval = "0";
    bool m_sound = false;
    bool m_save = false;
    std::atomic<int> m_checks{1};
    std::string m_parts[2];
    long long m_writes[2] = {0, 0};
    std::vector<std::string> m_passEvents;
    std::vector<TaskHit> m_hits;
    std::vector<TaskAlert> m_alerts;
    std::vector<TaskId> m_checked;
    std::function<void(int, const std::string&)> m_hook;
};

// A clock the test moves by hand.
class FakeClock final : public MonitorClock {
public:
    CivilTime localTime() const override;
    std::int64_t seconds() const override { return m_seconds.load(); }

    void setLocalTime(const CivilTime& time);
    void advance(std::int64_t seconds) { m_seconds += seconds; }

private:
    mutable std::mutex m_mutex;
    CivilTime m_local{2024, 3, 5, 14, 7, 9};
    std::atomic<std::int64_t> m_seconds{1000};
};

// Records every call: "stop", or "play " and the path.
class RecordingSound final : public SoundDevice {
public:
    void play(const std::filesystem::path& path) override;
    void stop() override;
    std::vector<std::string> calls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Keeps the first events it is given and a count of all, so endless runs stay flat.
class RecordingLog final : public CheckLog {
public:
    static constexpr std::size_t kKept = 256;

    void record(const CheckEvent& event) override;
    std::vector<CheckEvent> events() const;
    long long count() const;

private:
    mutable std::mutex m_mutex;
    std::vector<CheckEvent> m_events;
    long long m_count = 0;
};

// Seams for tests: the given fetch, a recording log, a recording sound device, real page copies under
// `appDir`, a fake clock, and a wait that moves the fake clock one second and asks `onWait` whether to go on.
struct TestSeams {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::atomic<long long> waits{0};
    MonitorSeams seams;
};
std::unique_ptr<TestSeams> makeTestSeams(const std::filesystem::path& appDir, FetchFunction fetch);

// Makes the folders the program creates at start-up: 网页/临时, 网页/含关键词, 网页/命中记录 and cookie.
void makeWorkFolders(const std::filesystem::path& appDir);

// Appends a task that is ready to be checked: enabled, with its address and keywords.
int addReadyTask(TaskTable& table, const std::string& url, const std::string& keywords,
                 bool useCookie = false);

}  // namespace qv::test
