#include <gtest/gtest.h>

#include "monitor/due_schedule.h"
#include "schedule_sim.h"
#include "text/codepage.h"

// The schedule in pass mode (no task has an interval of its own), on simulated time.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::answered;
using test::ScheduleSim;
using test::task;
using Starts = std::vector<double>;
using Progress = std::vector<std::pair<int, int>>;

SchedulePoliteness concurrency(int checks) {
    SchedulePoliteness politeness;
    politeness.concurrency = checks;
    return politeness;
}

TEST(DueSchedulePasses, APassInTableOrderThenThePause) {
    ScheduleSim sim;
    sim.schedule().setPoliteness(concurrency(1));
    sim.setPause(5);
    sim.setTasks({task(1), task(2), task(3)});
    for (const TaskId id : {1, 2, 3}) sim.answer(id, answered(200), 1s);
    sim.runFor(9500ms);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 8}));
    EXPECT_EQ(sim.startsOf(2), (Starts{1, 9}));
    EXPECT_EQ(sim.startsOf(3), (Starts{2}));
    EXPECT_EQ(sim.passEnds(), (Starts{3}));
    EXPECT_EQ(sim.pauseTicks(), (Starts{4, 5, 6, 7, 8}));
    EXPECT_EQ(sim.progress(), (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}, {1, 3}}));
    EXPECT_TRUE(sim.schedule().summary(sim.now()).passMode);
}

TEST(DueSchedulePasses, AStragglerLeavesItsPassAndSitsOutLaterOnes) {
    ScheduleSim sim;
    sim.setTasks({task(1), task(2), task(3)});
    sim.answer(1, answered(200), 30s);
    sim.runFor(10500ms);
    // The pass waited 10 s for the slow check, then ended without it.
    ASSERT_GE(sim.passEnds().size(), 1u);
    EXPECT_EQ(sim.passEnds()[0], 10);
    ASSERT_GE(sim.progress().size(), 2u);
    EXPECT_EQ(sim.progress()[1], (std::pair{2, 3}));
    // The next passes, one a second, hold the other two only.
    EXPECT_EQ(sim.progress()[2], (std::pair{0, 2}));
    sim.runFor(25s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 31}));
    const Starts second = sim.startsOf(2);
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ((Starts{second[0], second[1], second[2], second[3]}), (Starts{0, 10, 11, 12}));
}

TEST(DueSchedulePasses, AtAPauseOfZeroEachTaskAtMostOnceASecond) {
    ScheduleSim sim;
    sim.setTasks({task(1), task(2)});
    // Fails before any request, as a task whose cookie file is missing does.
    sim.answer(1, answered(0));
    sim.answer(2, answered(0));
    sim.runFor(9500ms);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_LT(sim.steps(), 60);
}

TEST(DueSchedulePasses, NothingToCheckIsNoPass) {
    ScheduleSim empty;
    empty.runFor(1h);
    EXPECT_TRUE(empty.passEnds().empty());
    EXPECT_LT(empty.steps(), 3);
    EXPECT_FALSE(empty.schedule().nextWake(empty.now()));

    // Asleep until its window opens: told once, then one pass when it opens.
    ScheduleSim sleeping(CivilTime{2026, 12, 14, 8, 59, 30});
    ScheduledTask t = task(1);
    t.schedule.windows = checkTaskWindows(utf8ToGbk("1 09:00-10:00")).value;
    sleeping.setPause(3600);
    sleeping.setTasks({t});
    sleeping.runFor(40s);
    EXPECT_EQ(sleeping.startsOf(1), (Starts{30}));
    EXPECT_EQ(sleeping.passEnds(), (Starts{30}));
    ASSERT_EQ(sleeping.notices().size(), 1u);
    EXPECT_EQ(sleeping.notices()[0].second.kind, TaskNotice::Kind::sleeping);
    EXPECT_LT(sleeping.steps(), 20);
}

TEST(DueSchedulePasses, ATaskOutsideItsWindowIsNoMemberOfThePass) {
    ScheduleSim sim(CivilTime{2026, 12, 14, 8, 59, 30});
    ScheduledTask later = task(1);
    later.schedule.windows = checkTaskWindows(utf8ToGbk("1 09:00-10:00")).value;
    sim.setPause(10);
    sim.setTasks({later, task(2)});
    sim.runFor(35s);
    EXPECT_EQ(sim.progress()[0], (std::pair{0, 1}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 10, 20, 30}));
    EXPECT_EQ(sim.startsOf(1), (Starts{30}));
}

TEST(DueSchedulePasses, AThrottledTaskSitsOutPassesUntilItsBackOffEnds) {
    ScheduleSim sim;
    sim.setTasks({task(1), task(2)});
    sim.answer(1, answered(429));
    sim.runFor(7500ms);
    // Its interval is the pause, at least 1 s: waits of 2 s, then 4 s.
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 2, 6}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sim.notices().size(), 3u);
}

TEST(DueSchedulePasses, MembersUntickedOrDeletedDuringAPassCountAsEnded) {
    ScheduleSim sim;
    sim.schedule().setPoliteness(concurrency(1));
    sim.setPause(60);
    ScheduledTask first = task(1);
    ScheduledTask unticked = task(2);
    sim.setTasks({first, unticked, task(3)});
    for (const TaskId id : {1, 2, 3}) sim.answer(id, answered(200), 2s);
    sim.runFor(1s);
    unticked.ready = false;
    sim.setTasks({first, unticked});
    sim.runFor(2s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0}));
    EXPECT_TRUE(sim.startsOf(2).empty());
    EXPECT_EQ(sim.progress().back(), (std::pair{3, 3}));
    EXPECT_EQ(sim.passEnds(), (Starts{2}));
}

TEST(DueSchedulePasses, AnIntervalOfItsOwnEndsThePassesAtOnce) {
    ScheduleSim sim;
    sim.schedule().setGlobalInterval(60);
    sim.setPause(60);
    ScheduledTask own = task(1);
    sim.setTasks({own, task(2)});
    sim.runFor(10s);
    const std::size_t ticks = sim.pauseTicks().size();
    own.schedule.interval = 20s;
    sim.setTasks({own, task(2)});
    sim.runFor(51s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 20, 40, 60}));
    // The other follows the global interval from its last start.
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 60}));
    EXPECT_EQ(sim.pauseTicks().size(), ticks);
    EXPECT_FALSE(sim.schedule().passMode());
}

}  // namespace
}  // namespace qv
