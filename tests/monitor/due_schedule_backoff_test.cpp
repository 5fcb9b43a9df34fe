#include <gtest/gtest.h>

#include "monitor/due_schedule.h"
#include "schedule_sim.h"
#include "tasks/schedule_calendar.h"
#include "text/codepage.h"

// The schedule's answers to throttling servers, its jitter, edits while it waits and a machine
// that sleeps, on simulated time.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::answered;
using test::ScheduleSim;
using test::task;
using Starts = std::vector<double>;

TEST(DueScheduleBackOff, ThrottlingDoublesTheWaitAndASuccessEndsIt) {
    ScheduleSim sim;
    sim.setTasks({task(1, 10)});
    sim.answer(1, answered(429));
    sim.runFor(100s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 20, 60}));
    ASSERT_EQ(sim.notices().size(), 3u);
    const char* untils[] = {"2026-12-14 09:00:20", "2026-12-14 09:01:00", "2026-12-14 09:02:20"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sim.notices()[i].second.kind, TaskNotice::Kind::backedOff);
        EXPECT_EQ(sim.notices()[i].second.httpStatus, 429);
        EXPECT_EQ(numericDateTimeText(sim.notices()[i].second.until), untils[i]);
    }
    sim.answer(1, answered(200));
    sim.runFor(95s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 20, 60, 140, 150, 160, 170, 180, 190}));
}

TEST(DueScheduleBackOff, TheWaitStopsGrowingAtAnHour) {
    ScheduleSim sim;
    sim.setTasks({task(1, 600)});
    sim.answer(1, answered(503));
    sim.runFor(3h + 1s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 1200, 3600, 7200, 10800}));
}

TEST(DueScheduleBackOff, AnIntervalBeyondTheBoundIsNeverShortened) {
    ScheduleSim sim;
    sim.setTasks({task(1, 7200)});
    sim.answer(1, answered(403));
    sim.runFor(2h + 1s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 7200}));
    EXPECT_TRUE(sim.notices().empty());
}

TEST(DueScheduleBackOff, RetryAfterAndTheOtherAnswers) {
    struct Case {
        const char* name;
        int status;
        std::optional<long long> retryAfter;
        double second;  // when the second check starts, with an interval of 10 s
        bool told;      // whether the task's status says it backs off
    };
    const Case cases[] = {
        {"429 with Retry-After", 429, 120, 120, true},
        {"503 with Retry-After", 503, 300, 300, true},
        {"a day at most", 429, 48 * 3600, 24 * 3600, true},
        {"a Retry-After sooner than the rhythm", 503, 3, 10, false},
        {"403 has no say in the time: doubled", 403, 120, 20, true},
        {"429 without it: doubled", 429, std::nullopt, 20, true},
        {"412: doubled", 412, std::nullopt, 20, true},
        {"404 is no throttling", 404, std::nullopt, 10, false},
        {"no answer at all", 0, std::nullopt, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleSim sim;
        sim.setTasks({task(1, 10)});
        sim.answer(1, answered(c.status, c.retryAfter));
        sim.runFor(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(c.second + 0.5)));
        const Starts starts = sim.startsOf(1);
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[1], c.second);
        EXPECT_EQ(!sim.notices().empty(), c.told);
        if (!sim.notices().empty()) {
            EXPECT_EQ(sim.notices()[0].first, 0);
        }
    }
}

TEST(DueScheduleBackOff, JitterStaysWithinItsPercent) {
    ScheduleSim sim;
    SchedulePoliteness jitter;
    jitter.jitterPercent = 20;
    sim.schedule().setPoliteness(jitter);
    sim.setRandom({0.0, 0.999999, 0.5, 0.25});
    sim.setTasks({task(1, 10)});
    sim.runFor(45s);
    const Starts starts = sim.startsOf(1);
    const Starts want = {0, 8, 20, 30, 39};
    ASSERT_EQ(starts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(starts[i], want[i], 0.001);

    ScheduleSim spread;
    spread.schedule().setPoliteness(jitter);
    std::vector<double> randoms;
    for (int i = 0; i < 97; ++i) randoms.push_back(i / 97.0);
    spread.setRandom(randoms);
    spread.setTasks({task(1, 10)});
    spread.runFor(1000s);
    const Starts many = spread.startsOf(1);
    ASSERT_GT(many.size(), 80u);
    for (std::size_t i = 1; i < many.size(); ++i) {
        EXPECT_GE(many[i] - many[i - 1], 8.0 - 1e-9);
        EXPECT_LE(many[i] - many[i - 1], 12.0 + 1e-9);
    }
}

TEST(DueScheduleBackOff, EditsTakeEffectAtOnce) {
    ScheduleSim sim;
    ScheduledTask slow = task(1, 60);
    ScheduledTask edited = task(2, 60);
    ScheduledTask unticked = task(3, 60);
    sim.setTasks({slow, edited, unticked});
    sim.runFor(5s);
    // Added during the wait: checked at once.
    ScheduledTask added = task(4, 60);
    sim.setTasks({slow, edited, unticked, added});
    sim.runFor(5s);
    // A shorter interval counts from the last start.
    slow.schedule.interval = 20s;
    unticked.ready = false;
    sim.setTasks({slow, edited, unticked, added});
    sim.runFor(20s);
    // A new address is checked anew at once.
    edited.revision = 1;
    sim.setTasks({slow, edited, unticked, added});
    sim.runFor(15s);
    // Ticked again: at once.
    unticked.ready = true;
    sim.setTasks({slow, edited, unticked, added});
    sim.runFor(1s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 20, 40}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 30}));
    EXPECT_EQ(sim.startsOf(3), (Starts{0, 45}));
    EXPECT_EQ(sim.startsOf(4), (Starts{5}));
}

TEST(DueScheduleBackOff, AnEditDuringACheckAsksForAFreshOneWhenItEnds) {
    ScheduleSim sim;
    ScheduledTask t = task(1, 60);
    sim.setTasks({t});
    sim.answer(1, answered(429), 10s);
    sim.runFor(5s);
    t.revision = 7;
    sim.setTasks({t});
    sim.runFor(10s);
    // The 429 was about the old address: no back-off, a fresh check as the old one ends.
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 10}));
    EXPECT_TRUE(sim.notices().empty());
}

TEST(DueScheduleBackOff, ASwitchedOffTaskWaitsForTheTable) {
    ScheduleSim sim;
    ScheduledTask t = task(1, 5);
    sim.setTasks({t});
    CheckSummary hit = answered(200);
    hit.switchedOff = true;
    sim.answer(1, hit);
    sim.runFor(20s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0}));
    t.ready = false;
    sim.setTasks({t});
    t.ready = true;
    sim.setTasks({t});
    sim.runFor(1s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 20}));
}

TEST(DueScheduleBackOff, AMachineWakingFromSleepChecksEachOverdueTaskOnce) {
    ScheduleSim sim;
    sim.setTasks({task(1, 10), task(2, 20), task(3, 30)});
    sim.runFor(35s);
    EXPECT_EQ(sim.starts().size(), 4u + 2u + 2u);
    sim.sleepFor(3h);
    sim.runFor(1s);
    const double woke = 35 + 3 * 3600;
    for (const TaskId id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(sim.startsOf(id).back(), woke);
    }
    EXPECT_EQ(sim.starts().size(), 8u + 3u);
    // Then each goes on at its own rhythm from there.
    sim.runFor(20s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 10, 20, 30, woke, woke + 10, woke + 20}));
    EXPECT_EQ(sim.startsOf(2).back(), woke + 20);
}

TEST(DueScheduleBackOff, TimingTellsWhenAndWhy) {
    ScheduleSim sim;
    ScheduledTask throttled = task(1, 10);
    ScheduledTask sleeping = task(2, 10);
    sleeping.schedule.windows = checkTaskWindows(utf8ToGbk("1 10:00-11:00")).value;
    ScheduledTask running = task(3, 10);
    ScheduledTask plain = task(4, 30);
    sim.setTasks({throttled, sleeping, running, plain});
    sim.answer(1, answered(429, 100));
    sim.answer(3, answered(200), 1h);
    sim.runFor(5s);
    const ScheduleNow now = sim.now();
    const DueSchedule& s = sim.schedule();
    EXPECT_EQ(s.timing(1, now).wait, TaskWait::backOff);
    EXPECT_EQ(s.timing(1, now).nextDue, MonoTime{} + 100s);
    EXPECT_EQ(s.timing(2, now).wait, TaskWait::window);
    EXPECT_EQ(s.timing(2, now).nextDue, MonoTime{} + 1h);
    EXPECT_EQ(s.timing(3, now).wait, TaskWait::running);
    EXPECT_EQ(s.timing(4, now).wait, TaskWait::due);
    EXPECT_EQ(s.timing(4, now).nextDue, MonoTime{} + 30s);
    EXPECT_EQ(s.timing(99, now).wait, TaskWait::notReady);
    const ScheduleSummary summary = s.summary(now);
    EXPECT_FALSE(summary.passMode);
    EXPECT_EQ(summary.inFlight, 1);
    EXPECT_EQ(summary.nextDue, MonoTime{} + 30s);
    EXPECT_EQ(numericDateTimeText(localAtMono(*summary.nextDue, now)), "2026-12-14 09:00:30");
}

}  // namespace
}  // namespace qv
