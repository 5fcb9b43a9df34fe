#include "monitor/due_schedule.h"

#include <gtest/gtest.h>

#include "schedule_sim.h"
#include "tasks/schedule_calendar.h"
#include "text/codepage.h"

// The schedule in interval mode (some task has an interval of its own), on simulated time.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::answered;
using test::ScheduleSim;
using test::task;
using Starts = std::vector<double>;

std::vector<WeeklyWindow> windows(const char* utf8) { return checkTaskWindows(utf8ToGbk(utf8)).value; }

std::string timeText(const CivilTime& time) { return numericDateTimeText(time); }

TEST(DueSchedule, EachTaskOnItsOwnRhythm) {
    ScheduleSim sim;
    sim.schedule().setGlobalInterval(30);
    sim.setTasks({task(1, 10), task(2, 20), task(3)});  // the third follows the global 30 s
    sim.runFor(60s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 20, 40}));
    EXPECT_EQ(sim.startsOf(3), (Starts{0, 30}));
    // Due together, they start in table order.
    ASSERT_GE(sim.starts().size(), 3u);
    EXPECT_EQ(sim.starts()[0].second, 1u);
    EXPECT_EQ(sim.starts()[1].second, 2u);
    EXPECT_EQ(sim.starts()[2].second, 3u);
}

TEST(DueSchedule, TheLongestOverdueFirstThenTableOrder) {
    ScheduleSim sim;
    SchedulePoliteness one;
    one.concurrency = 1;
    sim.schedule().setPoliteness(one);
    sim.setTasks({task(1, 5), task(2, 5), task(3, 5)});
    for (const TaskId id : {1, 2, 3}) sim.answer(id, answered(200), 3s);
    sim.runFor(12s);
    // One at a time, 3 s each: 1 at 0, 2 at 3, 3 at 6; then 1 (due at 5) before 2 (due at 8).
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 9}));
    EXPECT_EQ(sim.startsOf(2), (Starts{3}));
    EXPECT_EQ(sim.startsOf(3), (Starts{6}));
    EXPECT_EQ(sim.mostInFlight(), 1);
}

TEST(DueSchedule, ConcurrencyAndFourPerHost) {
    ScheduleSim sim;
    std::vector<ScheduledTask> tasks;
    for (TaskId id = 1; id <= 6; ++id) tasks.push_back(task(id, 5, "slow.example:80"));
    for (TaskId id = 7; id <= 12; ++id) tasks.push_back(task(id, 5));
    sim.setTasks(tasks);
    for (TaskId id = 1; id <= 12; ++id) sim.answer(id, answered(200), 1s);
    SchedulePoliteness limits;
    limits.concurrency = 6;
    sim.schedule().setPoliteness(limits);
    sim.runFor(500ms);
    // Four of the one host, then two of the others to fill six.
    EXPECT_EQ(sim.starts().size(), 6u);
    for (TaskId id = 1; id <= 4; ++id) EXPECT_EQ(sim.startsOf(id), (Starts{0}));
    EXPECT_TRUE(sim.startsOf(5).empty());
    EXPECT_EQ(sim.startsOf(7), (Starts{0}));
    EXPECT_EQ(sim.startsOf(8), (Starts{0}));
    sim.runFor(1s);
    EXPECT_EQ(sim.startsOf(5), (Starts{1}));
    EXPECT_EQ(sim.mostInFlight(), 6);
}

TEST(DueSchedule, TheHostGapSpacesStartsToOneHostOnly) {
    ScheduleSim sim;
    SchedulePoliteness polite;
    polite.hostGap = 2s;
    sim.schedule().setPoliteness(polite);
    sim.setTasks({task(1, 60, "gov.example:443"), task(2, 60, "gov.example:443"),
                  task(3, 60, "gov.example:443"), task(4, 60, "other.example:443")});
    sim.runFor(10s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0}));
    EXPECT_EQ(sim.startsOf(2), (Starts{2}));
    EXPECT_EQ(sim.startsOf(3), (Starts{4}));
    EXPECT_EQ(sim.startsOf(4), (Starts{0}));
}

TEST(DueSchedule, NeverWhileItsCheckRunsNorTwiceASecond) {
    ScheduleSim sim;
    sim.schedule().setGlobalInterval(0);
    // The first is slower than its interval; the second follows a global interval of 0 and fails
    // at once, as a task without its cookie file does.
    sim.setTasks({task(1, 5), task(2)});
    sim.answer(1, answered(200), 12s);
    sim.answer(2, answered(0));
    sim.runFor(30s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 12, 24}));
    const Starts second = sim.startsOf(2);
    ASSERT_EQ(second.size(), 30u);
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_DOUBLE_EQ(second[i], static_cast<double>(i));
    // One step per start and end at most, not a spin.
    EXPECT_LT(sim.steps(), 200);
}

TEST(DueSchedule, OutsideItsWindowsATaskSleepsAndSaysUntilWhen) {
    ScheduleSim sim(CivilTime{2026, 12, 18, 8, 59, 50});  // a Friday
    ScheduledTask t = task(1, 20);
    t.schedule.windows = windows("1-5 09:00-09:01");
    sim.setTasks({t});
    sim.runFor(80s);
    EXPECT_EQ(sim.startsOf(1), (Starts{10, 30, 50}));
    ASSERT_EQ(sim.notices().size(), 2u);
    EXPECT_EQ(sim.notices()[0].first, 0);
    EXPECT_EQ(sim.notices()[0].second.kind, TaskNotice::Kind::sleeping);
    EXPECT_EQ(timeText(sim.notices()[0].second.until), "2026-12-18 09:00:00");
    // Due at 09:01:00, as the window closes: asleep over the weekend, until Monday.
    EXPECT_EQ(sim.notices()[1].first, 70);
    EXPECT_EQ(timeText(sim.notices()[1].second.until), "2026-12-21 09:00:00");
    sim.runFor(std::chrono::hours(72));
    ASSERT_GE(sim.startsOf(1).size(), 4u);
    EXPECT_EQ(sim.startsOf(1)[3], 10 + 3 * 24 * 3600);
}

TEST(DueSchedule, AWindowAcrossMidnightAndTheWeeksEnd) {
    ScheduleSim sim(CivilTime{2026, 12, 20, 23, 58, 30});  // a Sunday
    ScheduledTask t = task(1, 30);
    t.schedule.windows = windows("7 23:59-00:01");
    sim.setTasks({t});
    sim.runFor(3min);
    // 23:59:00, 23:59:30, then Monday 00:00:00 and 00:00:30 still belong to Sunday's window.
    EXPECT_EQ(sim.startsOf(1), (Starts{30, 60, 90, 120}));
    ASSERT_EQ(sim.notices().size(), 2u);
    EXPECT_EQ(timeText(sim.notices()[1].second.until), "2026-12-27 23:59:00");
    EXPECT_EQ(sim.notices()[1].first, 150);
}

TEST(DueSchedule, PastItsDeadlineATaskIsOver) {
    ScheduleSim sim;
    ScheduledTask t = task(1, 10);
    t.schedule.deadline = CivilTime{2026, 12, 14, 9, 0, 25};
    ScheduledTask slow = task(2, 10);
    slow.schedule.deadline = CivilTime{2026, 12, 14, 9, 0, 25};
    sim.setTasks({t, slow});
    sim.answer(2, answered(200), 8s);
    sim.runFor(60s);
    EXPECT_EQ(sim.startsOf(1), (Starts{0, 10, 20}));
    EXPECT_EQ(sim.startsOf(2), (Starts{0, 10, 20}));
    ASSERT_EQ(sim.notices().size(), 2u);
    // Told at the deadline itself, not at the next due time; the one still checking when it
    // ends.
    EXPECT_EQ(sim.notices()[0].first, 25);
    EXPECT_EQ(sim.notices()[0].second.id, 1u);
    EXPECT_EQ(sim.notices()[0].second.kind, TaskNotice::Kind::deadlinePassed);
    EXPECT_EQ(sim.notices()[1].first, 28);
    EXPECT_EQ(sim.notices()[1].second.id, 2u);
    EXPECT_EQ(sim.schedule().timing(1, sim.now()).wait, TaskWait::deadlinePassed);

    // Ticked again with the same deadline, it is over again at once.
    t.ready = false;
    sim.setTasks({t, slow});
    t.ready = true;
    sim.setTasks({t, slow});
    sim.runFor(1s);
    ASSERT_EQ(sim.notices().size(), 3u);
    EXPECT_EQ(sim.notices()[2].second.id, 1u);
    // A later deadline lets it run again.
    t.schedule.deadline = CivilTime{2026, 12, 31, 0, 0, 0};
    sim.setTasks({t, slow});
    sim.runFor(1s);
    EXPECT_EQ(sim.startsOf(1).size(), 4u);
}

}  // namespace
}  // namespace qv
