// 1,000 tasks with their own intervals of 5 to 60 s, spread over 50 loopback host:port pairs that
// answer after 50 ms, run by the scheduled runner on the real clock with real fetches for 3 minutes
// (QV_BENCH_SECONDS changes that). Measures how late each check starts against its due time, the
// peak resident memory, and the CPU the process uses while no task is due.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "common/delay_server.h"
#include "monitor/check_cycle.h"
#include "monitor/check_scheduler.h"
#include "monitor/run_gate.h"
#include "monitor/scheduled_runner.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 1000;
constexpr int kHosts = 50;
constexpr int kConcurrency = 32;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

long openDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The threads, descriptors and resident memory at one moment, to show a long run stays flat.
struct Footprint {
    long threads = statusField("Threads");
    long descriptors = openDescriptors();
    long residentKb = statusField("VmRSS");
};

// Each check's start, against the start before it plus its interval.
class Lateness {
public:
    explicit Lateness(Clock::time_point runStart) : m_runStart(runStart) {}

    void started(qv::TaskId id, std::chrono::seconds interval) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_mutex);
        const auto last = m_lastStart.find(id);
        if (last == m_lastStart.end()) {
            m_firstRoundEnd = std::max(m_firstRoundEnd, now);
        } else {
            m_lateMillis.push_back(
                std::chrono::duration<double, std::milli>(now - (last->second + interval)).count());
        }
        m_lastStart[id] = now;
    }

    double percentile(double p) const {
        std::lock_guard lock(m_mutex);
        if (m_lateMillis.empty()) return 0;
        std::vector<double> sorted = m_lateMillis;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1,
                               static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_lateMillis.size();
    }
    double firstRoundSeconds() const {
        std::lock_guard lock(m_mutex);
        return std::chrono::duration<double>(m_firstRoundEnd - m_runStart).count();
    }

private:
    Clock::time_point m_runStart;
    mutable std::mutex m_mutex;
    std::map<qv::TaskId, Clock::time_point> m_lastStart;
    std::vector<double> m_lateMillis;
    Clock::time_point m_firstRoundEnd{};
};

struct Run {
    std::vector<std::string> urls;  // by task id - 1
    std::vector<std::chrono::seconds> intervals;
    std::atomic<long long> failed{0};
};

std::vector<qv::ScheduledTask> tasksOf(const Run& run) {
    std::vector<qv::ScheduledTask> tasks;
    for (int i = 0; i < kTasks; ++i) {
        qv::ScheduledTask task;
        task.id = static_cast<qv::TaskId>(i + 1);
        task.ready = true;
        task.hostKey = qv::hostPortKey(run.urls[static_cast<std::size_t>(i)]);
        task.schedule.interval = run.intervals[static_cast<std::size_t>(i)];
        tasks.push_back(task);
    }
    return tasks;
}

// Runs the runner on its own thread until `body` returns.
template <class Body>
void withRunner(Run& run, const std::function<void(qv::TaskId)>& onStart, Body body) {
    const std::unique_ptr<qv::ScheduleClock> clock = qv::makeSystemScheduleClock();
    qv::RunGate gate;
    qv::RunnerHooks hooks;
    const std::vector<qv::ScheduledTask> tasks = tasksOf(run);
    hooks.tasks = [&] { return tasks; };
    hooks.intervalText = [] { return std::string("5"); };
    hooks.concurrency = [] { return kConcurrency; };
    hooks.check = [&](qv::TaskId id) {
        onStart(id);
        qv::FetchRequest request;
        request.url = run.urls[id - 1];
        const qv::FetchResult result = qv::productionFetch(request, gate.abortFlag());
        const qv::CheckSummary summary = qv::summarizeFetch(result, std::chrono::system_clock::now());
        if (!summary.succeeded && !gate.stopped()) ++run.failed;
        return summary;
    };
    qv::ScheduledRunner runner(*clock, gate, std::move(hooks));
    std::thread thread([&] { runner.run(); });
    body();
    gate.stop();
    runner.stop();
    thread.join();
}

}  // namespace

int main() {
    const char* secondsText = std::getenv("QV_BENCH_SECONDS");
    const auto span = std::chrono::seconds(secondsText ? std::max(20, std::atoi(secondsText)) : 180);

    qv::bench::DelayServer server(kHosts, 50ms);
    const std::vector<std::string> bases = server.baseUrls();
    Run run;
    for (int i = 0; i < kTasks; ++i) {
        run.urls.push_back(bases[static_cast<std::size_t>(i % kHosts)] + "/item/" + std::to_string(i + 1));
        // 5 to 60 s, each interval spread over the table.
        run.intervals.emplace_back(5 + i % 56);
    }

    // The rhythm: every check after a task's first, against its due time.
    const Clock::time_point start = Clock::now();
    Lateness lateness(start);
    Footprint early;
    Footprint late;
    withRunner(
        run, [&](qv::TaskId id) { lateness.started(id, run.intervals[id - 1]); },
        [&] {
            std::this_thread::sleep_for(30s);
            early = Footprint{};
            std::this_thread::sleep_for(span - 30s);
            late = Footprint{};
        });
    const double p99 = lateness.percentile(0.99);
    std::printf(
        "schedule-1k: %zu checks after each task's first, the first round of %d in %.1f s, %lld failed; "
        "lateness p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        lateness.count(), kTasks, lateness.firstRoundSeconds(), run.failed.load(), lateness.percentile(0.5),
        p99, lateness.percentile(1.0));
    std::printf(
        "schedule-1k: from 30 s to the end: threads %ld -> %ld, descriptors %ld -> %ld, RSS %.1f -> %.1f "
        "MB\n",
        early.threads, late.threads, early.descriptors, late.descriptors, early.residentKb / 1024.0,
        late.residentKb / 1024.0);

    // Idle: every task checked once, then nothing due for an hour.
    for (std::chrono::seconds& interval : run.intervals) interval = 3600s;
    std::atomic<int> checked{0};
    double idleCpu = 0;
    withRunner(
        run, [&](qv::TaskId) { ++checked; },
        [&] {
            while (checked.load() < kTasks) std::this_thread::sleep_for(100ms);
            std::this_thread::sleep_for(2s);  // the last fetches end
            const double cpuBefore = processCpuSeconds();
            const Clock::time_point idleStart = Clock::now();
            std::this_thread::sleep_for(30s);
            const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
            idleCpu = (processCpuSeconds() - cpuBefore) / wall * 100.0;
        });

    std::printf(
        "schedule-1k: lateness p99 %.0f ms (goal \u2264 1000), peak RSS %.0f MB (goal \u2264 150), idle CPU "
        "%.2f %% "
        "(goal < 1)\n",
        p99, qv::bench::peakResidentMegabytes(), idleCpu);
    return 0;
}
