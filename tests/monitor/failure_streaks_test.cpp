#include "monitor/failure_streaks.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/check_cycle.h"
#include "monitor/run_gate.h"
#include "monitor_fakes.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace qv {
namespace {

// "F" for a failed check, "S" for a success; the alerts raised, as "failing" / "recovered".
std::vector<std::string> alertsFor(FailureStreaks& streaks, TaskId id, std::string_view outcomes) {
    std::vector<std::string> alerts;
    for (const char outcome : outcomes) {
        if (const auto kind = streaks.record(id, "http://a/", "k", outcome == 'F')) {
            alerts.push_back(*kind == TaskAlert::Kind::failing ? "failing" : "recovered");
        }
    }
    return alerts;
}

TEST(FailureStreaksTest, OneAlertWhenAStreakStartsAndOneWhenItEnds) {
    using Alerts = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* outcomes;
        Alerts want;
    };
    const Case cases[] = {
        {"two failures then a success", "FFS", {}},
        {"a success breaks the row", "FFSFF", {}},
        {"three failures in a row", "FFF", {"failing"}},
        {"six failures are still one streak", "FFFFFF", {"failing"}},
        {"recovery after the streak", "FFFFS", {"failing", "recovered"}},
        {"successes after recovery stay quiet", "FFFSSS", {"failing", "recovered"}},
        {"the count restarts after recovery", "FFFSFF", {"failing", "recovered"}},
        {"a second streak alerts again", "FFFSFFF", {"failing", "recovered", "failing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureStreaks streaks;
        EXPECT_EQ(alertsFor(streaks, 1, c.outcomes), c.want);
    }
}

TEST(FailureStreaksTest, TasksCountApartAndForgottenOrEditedTasksStartAfresh) {
    FailureStreaks streaks;
    alertsFor(streaks, 1, "FF");
    alertsFor(streaks, 2, "FF");
    // Task 1 is deleted: its two failures go with it.
    streaks.keepOnly({2});
    EXPECT_EQ(alertsFor(streaks, 1, "F"), std::vector<std::string>{});
    EXPECT_EQ(alertsFor(streaks, 2, "F"), std::vector<std::string>{"failing"});
    // An edited address is another watch: its first failure is not the third of the old one.
    alertsFor(streaks, 3, "FF");
    EXPECT_FALSE(streaks.record(3, "http://other/", "k", true));
    EXPECT_FALSE(streaks.record(3, "http://other/", "k", true));
    EXPECT_EQ(streaks.record(3, "http://other/", "k", true), TaskAlert::Kind::failing);
}

// The check cycle counts what it writes, across runs, and tells the host with the task's texts.
class FailureAlertCycleTest : public ::testing::Test {
protected:
    FailureAlertCycleTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_test = test::makeTestSeams(m_dir.path(), [this](const FetchRequest&, const std::atomic<bool>&) {
            std::lock_guard lock(m_mutex);
            FetchResult result;
            setAnswerStatus(result, m_status);
            result.text = "page";
            return result;
        });
        m_test->seams.streaks = std::make_shared<FailureStreaks>();
    }
    void answer(std::string status) {
        std::lock_guard lock(m_mutex);
        m_status = std::move(status);
    }
    // One pass of a run of its own, as after Stop and Start.
    void passOfNewRun() {
        RunGate gate;
        CheckCycle(m_table, m_host, m_test->seams, gate).runPass();
    }

    test::TempDir m_dir;
    TaskTable m_table;
    test::FakeHost m_host;
    std::unique_ptr<test::TestSeams> m_test;
    std::mutex m_mutex;
    std::string m_status;
};

TEST_F(FailureAlertCycleTest, ThirdWrittenFailureAlertsOnceAndTheNextSuccessRecovers) {
    test::addReadyTask(m_table, "http://first/", "absent");
    const int row = test::addReadyTask(m_table, "http://watched/", "absent");
    m_table.setCellChecked(1, kEnabled, false);
    answer("503 Service Unavailable");
    for (int pass = 0; pass < 5; ++pass) passOfNewRun();
    // A stopped run writes nothing, so its failure does not count.
    RunGate stopped;
    stopped.stop();
    CheckCycle(m_table, m_host, m_test->seams, stopped).checkTask(m_table.taskId(row));

    std::vector<TaskAlert> alerts = m_host.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, TaskAlert::Kind::failing);
    EXPECT_EQ(alerts[0].serial, row);
    EXPECT_EQ(alerts[0].url, "http://watched/");
    EXPECT_EQ(alerts[0].status, utf8ToGbk("异常：503 Service Unavailable"));

    answer("200 OK");
    passOfNewRun();
    passOfNewRun();
    alerts = m_host.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].kind, TaskAlert::Kind::recovered);
    EXPECT_EQ(alerts[1].status, utf8ToGbk("正常"));
    EXPECT_EQ(alerts[1].cause, "");

    // Two failures, one not written: the stopped run's check leaves the row at two.
    answer("404 Not Found");
    passOfNewRun();
    passOfNewRun();
    CheckCycle(m_table, m_host, m_test->seams, stopped).checkTask(m_table.taskId(row));
    EXPECT_EQ(m_host.alerts().size(), 2u);
    passOfNewRun();
    EXPECT_EQ(m_host.alerts().size(), 3u);
}

}  // namespace
}  // namespace qv
