#include "monitor/scheduled_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "fake_schedule_clock.h"
#include "monitor/run_gate.h"
#include "schedule_sim.h"
#include "text/codepage.h"

// The runner's threads over a fake clock: the test moves time and waits until the runner sleeps,
// so no test waits for real time to pass. Also runs under ThreadSanitizer.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeScheduleClock;
using test::task;

template <class Ready>
bool waitFor(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Checks that the test can hold until it lets them go, with what they saw.
class Checks {
public:
    explicit Checks(FakeScheduleClock& clock) : m_clock(clock) {}

    CheckSummary run(TaskId id) {
        std::unique_lock lock(m_mutex);
        const double at = std::chrono::duration<double>(m_clock.monoNow() - MonoTime{}).count();
        m_starts.emplace_back(id, at);
        m_threads.insert(std::this_thread::get_id());
        m_mostRunning = std::max(m_mostRunning, ++m_running);
        m_released.wait(lock, [&] { return !m_holding; });
        --m_running;
        if (id == m_throwing) throw std::runtime_error("a check that fails in itself");
        return test::answered(200);
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    void throwFor(TaskId id) {
        std::lock_guard lock(m_mutex);
        m_throwing = id;
    }
    int running() const {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    int mostRunning() const {
        std::lock_guard lock(m_mutex);
        return m_mostRunning;
    }
    std::size_t threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }
    std::vector<std::pair<TaskId, double>> starts() const {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    std::vector<double> startsOf(TaskId id) const {
        std::vector<double> out;
        for (const auto& [started, at] : starts()) {
            if (started == id) out.push_back(at);
        }
        return out;
    }

private:
    FakeScheduleClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    TaskId m_throwing = 0;
    int m_running = 0;
    int m_mostRunning = 0;
    std::set<std::thread::id> m_threads;
    std::vector<std::pair<TaskId, double>> m_starts;
};

// A runner on its own thread, with a task list and settings the test changes, and what the
// runner told through its hooks.
class RunnerTest : public ::testing::Test {
protected:
    void start(SchedulePoliteness politeness = {}) {
        RunnerHooks hooks;
        hooks.tasks = [this] {
            std::lock_guard lock(m_mutex);
            return m_tasks;
        };
        hooks.check = [this](TaskId id) { return checks.run(id); };
        hooks.intervalText = [this] {
            std::lock_guard lock(m_mutex);
            return m_interval;
        };
        hooks.concurrency = [this] { return m_concurrency.load(); };
        hooks.notice = [this](const TaskNotice& notice, const std::string& status) {
            std::lock_guard lock(m_mutex);
            notices.emplace_back(notice, gbkToUtf8(status));
        };
        hooks.passProgress = [this](int done, int total) {
            std::lock_guard lock(m_mutex);
            progress.emplace_back(done, total);
        };
        hooks.passEnded = [this] { ++passesEnded; };
        hooks.pauseSecond = [this] { ++pauseSeconds; };
        runner = std::make_unique<ScheduledRunner>(clock, gate, std::move(hooks), politeness);
        m_thread = std::thread([this] {
            runner->run();
            m_returned = true;
        });
    }

    void TearDown() override {
        if (!m_thread.joinable()) return;
        gate.stop();
        runner->stop();
        checks.release();
        m_thread.join();
    }

    void setTasks(std::vector<ScheduledTask> tasks) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks = std::move(tasks);
        }
        if (runner) runner->notifyChanged();
    }
    void setInterval(std::string text) {
        std::lock_guard lock(m_mutex);
        m_interval = std::move(text);
    }

    // Waits until the runner sleeps with `held` checks in flight, each held in the check itself.
    void settle(int held = 0) {
        ASSERT_TRUE(waitFor([&] {
            return clock.asleep() && runner->rhythm().inFlight == held && checks.running() == held;
        })) << "the runner did not come to rest";
    }
    void advance(std::chrono::nanoseconds span, int held = 0) {
        clock.advance(span);
        settle(held);
    }

    FakeScheduleClock clock;
    RunGate gate;
    Checks checks{clock};
    std::unique_ptr<ScheduledRunner> runner;
    std::atomic<int> passesEnded{0};
    std::atomic<int> pauseSeconds{0};
    std::vector<std::pair<TaskNotice, std::string>> notices;  // under m_mutex
    std::vector<std::pair<int, int>> progress;                // under m_mutex
    std::atomic<int> m_concurrency{8};
    std::atomic<bool> m_returned{false};
    std::mutex m_mutex;

private:
    std::vector<ScheduledTask> m_tasks;
    std::string m_interval = "0";
    std::thread m_thread;
};

TEST_F(RunnerTest, ChecksRunOnAPoolNoLargerThanTheConcurrency) {
    std::vector<ScheduledTask> tasks;
    for (TaskId id = 1; id <= 10; ++id) tasks.push_back(task(id, 5));
    setTasks(tasks);
    m_concurrency = 3;
    checks.hold();
    start();
    settle(3);
    checks.release();
    settle();
    advance(5s);
    EXPECT_EQ(checks.starts().size(), 20u);
    EXPECT_EQ(checks.mostRunning(), 3);
    // The same workers served both rounds.
    EXPECT_LE(checks.threads(), 3u);
    for (TaskId id = 1; id <= 10; ++id) EXPECT_EQ(checks.startsOf(id), (std::vector<double>{0, 5}));
}

TEST_F(RunnerTest, ItSleepsUntilTheNextDueTimeAndAChangeWakesIt) {
    setTasks({task(1, 60)});
    start();
    settle();
    EXPECT_EQ(clock.sleepingUntil(), MonoTime{} + 60s);
    // Added while the clock stands still: checked at once.
    setTasks({task(1, 60), task(2, 60)});
    settle();
    EXPECT_EQ(checks.startsOf(2), (std::vector<double>{0}));
    // A shorter interval takes effect at once too.
    setTasks({task(1, 10), task(2, 60)});
    settle();
    EXPECT_EQ(clock.sleepingUntil(), MonoTime{} + 10s);
    advance(10s);
    EXPECT_EQ(checks.startsOf(1), (std::vector<double>{0, 10}));
    const RunnerRhythm rhythm = runner->rhythm();
    EXPECT_FALSE(rhythm.passMode);
    EXPECT_EQ(rhythm.inFlight, 0);
    ASSERT_TRUE(rhythm.nextDue);
    EXPECT_EQ(numericDateTimeText(*rhythm.nextDue), "2026-12-14 09:00:20");
}

TEST_F(RunnerTest, StopIsImmediateAndStartsNothingMore) {
    m_concurrency = 1;
    setTasks({task(1, 5), task(2, 5)});
    checks.hold();
    start();
    settle(1);
    gate.stop();
    runner->stop();
    checks.release();
    ASSERT_TRUE(waitFor([&] { return m_returned.load(); }));
    EXPECT_EQ(checks.startsOf(1), (std::vector<double>{0}));
    EXPECT_TRUE(checks.startsOf(2).empty());

    // A runner asleep with nothing due for an hour returns at once as well.
    RunGate idleGate;
    RunnerHooks hooks;
    hooks.tasks = [] { return std::vector<ScheduledTask>{}; };
    ScheduledRunner idle(clock, idleGate, std::move(hooks));
    std::atomic<bool> returned{false};
    std::thread thread([&] {
        idle.run();
        returned = true;
    });
    ASSERT_TRUE(waitFor([&] { return clock.asleep(); }));
    idleGate.stop();
    idle.stop();
    EXPECT_TRUE(waitFor([&] { return returned.load(); }));
    thread.join();
}

TEST_F(RunnerTest, PassesProgressAndThePauseAsTheBoxSaysWhenItBegins) {
    setInterval("2");
    setTasks({task(1), task(2)});
    start();
    settle();
    EXPECT_EQ(passesEnded, 1);
    // Changed during the pause: the pause under way keeps its length, the next one takes it.
    setInterval("5");
    advance(1s);
    EXPECT_EQ(pauseSeconds, 1);
    advance(1s);
    EXPECT_EQ(passesEnded, 2);
    for (int i = 0; i < 5; ++i) advance(1s);
    EXPECT_EQ(passesEnded, 3);
    EXPECT_EQ(pauseSeconds, 7);
    EXPECT_EQ(checks.startsOf(1), (std::vector<double>{0, 2, 7}));
    std::lock_guard lock(m_mutex);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), (std::pair{0, 2}));
    EXPECT_EQ(progress.back(), (std::pair{2, 2}));
}

TEST_F(RunnerTest, NoticesCarryTheirStatusText) {
    ScheduledTask sleeper = task(1, 60);
    sleeper.schedule.windows = checkTaskWindows(utf8ToGbk("1 10:00-11:00")).value;
    ScheduledTask over = task(2, 60);
    over.schedule.deadline = CivilTime{2026, 12, 14, 8, 0, 0};
    setTasks({sleeper, over});
    start();
    settle();
    EXPECT_TRUE(checks.starts().empty());
    {
        std::lock_guard lock(m_mutex);
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].first.kind, TaskNotice::Kind::deadlinePassed);
        EXPECT_EQ(notices[0].second, "已过截止时间");
        EXPECT_EQ(notices[1].first.id, 1u);
        EXPECT_EQ(notices[1].second, "休眠至 周一 10:00");
    }
    const RunnerTaskTiming timing = runner->taskTiming(1);
    EXPECT_EQ(timing.wait, TaskWait::window);
    ASSERT_TRUE(timing.nextDue);
    EXPECT_EQ(numericDateTimeText(*timing.nextDue), "2026-12-14 10:00:00");
    EXPECT_EQ(clock.sleepingUntil(), MonoTime{} + 1h);
}

TEST_F(RunnerTest, ANewHostGapAppliesFromTheNextStart) {
    ScheduledTask first = task(1, 60, "gov.example:443");
    ScheduledTask second = task(2, 60, "gov.example:443");
    setTasks({first, second});
    start();
    settle();
    SchedulePoliteness polite;
    polite.hostGap = 5s;
    runner->setPoliteness(polite);
    first.revision = second.revision = 1;
    setTasks({first, second});
    settle();
    // Both are due again at once, but the host was asked at 0.
    EXPECT_EQ(checks.starts().size(), 2u);
    advance(5s);
    advance(5s);
    EXPECT_EQ(checks.startsOf(1), (std::vector<double>{0, 5}));
    EXPECT_EQ(checks.startsOf(2), (std::vector<double>{0, 10}));
}

TEST_F(RunnerTest, ACheckThatThrowsLeavesTheRunGoing) {
    checks.throwFor(1);
    setTasks({task(1, 5), task(2, 5)});
    start();
    settle();
    advance(5s);
    EXPECT_EQ(checks.startsOf(1), (std::vector<double>{0, 5}));
    EXPECT_EQ(checks.startsOf(2), (std::vector<double>{0, 5}));
}

TEST_F(RunnerTest, NothingReachesTheHooksOnceTheGateIsStopped) {
    setTasks({task(1)});
    checks.hold();
    start();
    settle(1);
    std::size_t before = 0;
    {
        std::lock_guard lock(m_mutex);
        before = progress.size();
    }
    gate.stop();
    checks.release();
    ASSERT_TRUE(waitFor([&] { return m_returned.load(); }));
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(progress.size(), before);
    EXPECT_EQ(passesEnded, 0);
}

}  // namespace
}  // namespace qv
