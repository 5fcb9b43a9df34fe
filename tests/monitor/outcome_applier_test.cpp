#include "monitor/outcome_applier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/check_cycle.h"
#include "monitor/hit_record.h"
#include "monitor/run_gate.h"
#include "monitor_fakes.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// A check's outcome reaches the table, the record, the log and the host whole or not at all. Each
// test lands an edit, a delete or a Stop at the moment a check first shows in the table: with one
// outcome applied in one step, whatever lands there comes after the whole of it.
namespace qv {
namespace {

using test::FakeHost;
using test::TempDir;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// Sees every status the checks write and runs a hook on the checking thread as each comes.
class StatusWatcher final : public TaskTableListener {
public:
    std::function<void(int row)> onStatus;

    explicit StatusWatcher(TaskTable& table) : m_table(table) { table.setListener(this); }
    ~StatusWatcher() override { m_table.setListener(nullptr); }

    void cellChanged(int row, int column) override {
        if (column != kStatus || row < 1) return;
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(m_table.cellText(row, kStatus));
        }
        if (onStatus) onStatus(row);
    }
    void rowsInserted(int, int) override {}
    void rowsRemoved(int, int) override {}
    std::vector<std::string> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    TaskTable& m_table;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

// A log that runs a hook on the checking thread as each line comes.
class HookedLog final : public CheckLog {
public:
    std::function<void(const CheckEvent&)> onRecord;
    void record(const CheckEvent& event) override {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        if (onRecord) onRecord(event);
    }
    std::vector<CheckEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CheckEvent> m_events;
};

class OutcomeApplierTest : public ::testing::Test {
protected:
    OutcomeApplierTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_test = test::makeTestSeams(m_dir.path(), [](const FetchRequest& request, const std::atomic<bool>&) {
            FetchResult result;
            setAnswerStatus(result, "200 OK");
            result.text = request.url.ends_with("/hit") ? "<p>alpha</p>" : "<p>nothing</p>";
            return result;
        });
        m_test->seams.log = m_log;
        m_test->seams.hitRecord = std::make_shared<HitRecord>(m_dir.path() / hitRecordFileName());
    }
    ~OutcomeApplierTest() override {
        if (m_stopper.joinable()) m_stopper.join();
    }

    void runPass() { CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass(); }
    std::vector<HitRecordRow> recordRows() const {
        return readHitRecord(m_dir.path() / hitRecordFileName()).rows;
    }
    // Stop as the UI thread would, from a thread of its own: the checking thread may hold the gate.
    // Returns once the run reads as stopped, which Stop marks before it waits for the gate.
    void stopFromAnotherThread() {
        m_stopper = std::thread([this] { m_gate.stop(); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_gate.stopped() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        ASSERT_TRUE(m_gate.stopped());
    }

    TempDir m_dir;
    TaskTable m_table;
    FakeHost m_host;
    RunGate m_gate;
    std::shared_ptr<HookedLog> m_log = std::make_shared<HookedLog>();
    std::unique_ptr<test::TestSeams> m_test;
    std::thread m_stopper;
};

// An edit of the keywords while the page is searched: the task never shows a verdict on keywords
// it was not checked against; the check it made is shown whole.
TEST_F(OutcomeApplierTest, AnEditDuringTheSearchMeetsAWholeOutcome) {
    const int row = test::addReadyTask(m_table, "http://example.test/hit", "alpha");
    StatusWatcher watcher(m_table);
    watcher.onStatus = [&](int changed) {
        if (changed == row) m_table.setCellText(row, kKeywords, "beta");
    };
    runPass();
    EXPECT_EQ(watcher.seen(), std::vector<std::string>{gbk("出现关键词：alpha")});
    EXPECT_EQ(recordRows().size(), 1u);
    EXPECT_EQ(m_host.hits().size(), 1u);
}

// A delete above the task while its page is searched: the log, the record and the notification
// name the task by the same serial.
TEST_F(OutcomeApplierTest, ADeleteAboveDuringTheSearchLeavesOneSerialEverywhere) {
    m_table.addTask();  // not ready: never checked
    const int row = test::addReadyTask(m_table, "http://example.test/hit", "alpha");
    StatusWatcher watcher(m_table);
    bool deleted = false;
    watcher.onStatus = [&](int changed) {
        if (changed != row || deleted) return;
        deleted = true;
        m_table.removeTask(1);
    };
    runPass();
    ASSERT_TRUE(deleted);
    const std::vector<CheckEvent> logged = m_log->events();
    const std::vector<HitRecordRow> recorded = recordRows();
    const std::vector<TaskHit> told = m_host.hits();
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(logged[0].serial, row);
    EXPECT_EQ(recorded[0].serial, std::to_string(row));
    EXPECT_EQ(told[0].serial, row);
}

// Stop while the page is searched: a page that holds the keyword never reads 正常.
TEST_F(OutcomeApplierTest, AStopDuringTheSearchNeverLeavesNormalOnAHit) {
    const int row = test::addReadyTask(m_table, "http://example.test/hit", "alpha");
    StatusWatcher watcher(m_table);
    watcher.onStatus = [&](int) {
        if (!m_gate.stopped()) stopFromAnotherThread();
    };
    runPass();
    EXPECT_NE(m_table.cellText(row, kStatus), gbk("正常"));
    // Whatever reached the table reached the record and the host with it.
    EXPECT_EQ(recordRows().size(), m_host.hits().size());
}

// Stop between the record line and the notification: a hit in the record always has its
// notification, and the other way round.
TEST_F(OutcomeApplierTest, AStopBetweenTheWritesKeepsRecordAndNotificationTogether) {
    const int row = test::addReadyTask(m_table, "http://example.test/hit", "alpha");
    m_log->onRecord = [&](const CheckEvent&) {
        if (!m_gate.stopped()) stopFromAnotherThread();
    };
    runPass();
    EXPECT_EQ(m_table.cellText(row, kStatus), gbk("出现关键词：alpha"));
    EXPECT_EQ(recordRows().size(), 1u);
    EXPECT_EQ(m_host.hits().size(), 1u);
}

// 最近检测 is told by task identity: a delete right after a check stamps the task that was
// checked, never the one that now stands in its old row.
TEST_F(OutcomeApplierTest, TheCheckedTaskIsToldByIdentityAcrossADelete) {
    const int first = test::addReadyTask(m_table, "http://example.test/page", "alpha");
    m_table.setCellChecked(first, kEnabled, false);
    const int second = test::addReadyTask(m_table, "http://example.test/page", "alpha");
    const TaskId checkedTask = m_table.taskId(second);
    StatusWatcher watcher(m_table);
    watcher.onStatus = [&](int changed) {
        if (changed == second) m_table.removeTask(first);
    };
    runPass();
    EXPECT_EQ(m_host.checked(), std::vector<TaskId>{checkedTask});
    EXPECT_EQ(m_table.taskId(1), checkedTask);
}

// An outcome for a task that went or was edited since its snapshot, or after Stop, changes nothing
// and leaves no staged copy behind.
TEST_F(OutcomeApplierTest, AnOutcomeForATaskThatChangedOrAStoppedRunChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(TaskTable&, RunGate&, int row)> change;
    };
    const Case cases[] = {
        {"deleted", [](TaskTable& table, RunGate&, int row) { table.removeTask(row); }},
        {"address edited",
         [](TaskTable& table, RunGate&, int row) { table.setCellText(row, kUrl, "http://x/"); }},
        {"option changed",
         [](TaskTable& table, RunGate&, int row) {
             TaskOptions options;
             options.set(TaskOption::mode, gbk("消失"));
             table.setTaskOptions(row, options);
         }},
        {"stopped", [](TaskTable&, RunGate& gate, int) { gate.stop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        RunGate gate;
        const int row = test::addReadyTask(m_table, "http://example.test/hit", "alpha");
        const TaskSnapshot snapshot = *m_table.taskSnapshot(m_table.taskId(row));
        c.change(m_table, gate, row);
        CheckOutcome outcome;
        outcome.verdict = Verdict::hit;
        outcome.status = gbk("出现关键词：alpha");
        outcome.found = "alpha";
        outcome.page = std::make_shared<const std::string>("alpha");
        EXPECT_FALSE(OutcomeApplier(m_table, m_host, m_test->seams, gate).apply(snapshot, outcome));
        if (m_table.rowCount() > row) {
            EXPECT_EQ(m_table.cellText(row, kStatus), gbk("初始"));
        }
        EXPECT_TRUE(recordRows().empty());
        EXPECT_TRUE(m_host.hits().empty());
        for (const auto& folder : {tempCopyFolder(), keywordCopyFolder(), hitCopyFolder()}) {
            EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / folder)) << folder;
        }
    }
}

}  // namespace
}  // namespace qv
