#include "monitor/check_cycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor/task_files.h"
#include "monitor_fakes.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"

// Results land on the task they were fetched for, wherever it stands when they arrive. Runs under
// ThreadSanitizer.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHost;
using test::TempDir;

std::string address(int task) { return "http://t" + std::to_string(task) + ".test/"; }
std::string word(int task) { return "word" + std::to_string(task); }
int taskOf(const std::string& url) { return std::stoi(url.substr(std::string("http://t").size())); }

// Serves "word<i>" for task i's address; the addresses it is told to hold wait until released.
class HoldingFetch {
public:
    void hold(const std::string& url) {
        std::lock_guard lock(m_mutex);
        m_held.insert(url);
    }
    // Waits until every held address is being fetched.
    bool waitUntilHeldEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_entered == m_held.size(); });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    std::multiset<std::string> fetched() const {
        std::lock_guard lock(m_mutex);
        return m_fetched;
    }
    FetchFunction function() {
        return [this](const FetchRequest& request, const std::atomic<bool>&) {
            std::unique_lock lock(m_mutex);
            m_fetched.insert(request.url);
            if (m_held.contains(request.url)) {
                ++m_entered;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
            }
            FetchResult result;
            setAnswerStatus(result, "200 OK");
            result.text = word(taskOf(request.url));
            return result;
        };
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_held;
    std::size_t m_entered = 0;
    bool m_released = false;
    std::multiset<std::string> m_fetched;
};

class TaskIdentityTest : public ::testing::Test {
protected:
    TaskIdentityTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_table.setRenumberHook([this](const std::vector<int>& rows, int count) {
            renumberTaskFiles(m_dir.path(), rows, count);
        });
        m_test = test::makeTestSeams(m_dir.path(), {});
    }

    // An empty table, empty copy folders and a fresh fetch.
    void reset() {
        m_table.clearTasks();
        for (const auto* folder : {&tempCopyFolder(), &keywordCopyFolder()}) {
            std::filesystem::remove_all(m_dir.path() / *folder);
            std::filesystem::create_directories(m_dir.path() / *folder);
        }
        m_fetch = std::make_unique<HoldingFetch>();
        m_test->seams.fetch = m_fetch->function();
    }

    // Tasks 1..count, each watching for its own word.
    void addTasks(int count) {
        for (int task = 1; task <= count; ++task) test::addReadyTask(m_table, address(task), word(task));
    }

    // Runs one pass on a worker thread; `during` runs while the held fetches are under way.
    template <class During>
    void passWith(const std::vector<int>& heldTasks, During during) {
        for (const int task : heldTasks) m_fetch->hold(address(task));
        std::thread worker([&] { CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass(); });
        const bool entered = m_fetch->waitUntilHeldEntered();
        if (entered) during();
        m_fetch->release();
        worker.join();
        ASSERT_TRUE(entered);
    }

    // The task a row holds, by the address in it.
    int taskAt(int row) const { return taskOf(m_table.cellText(row, kUrl)); }

    TempDir m_dir;
    TaskTable m_table;
    FakeHost m_host;
    std::unique_ptr<HoldingFetch> m_fetch;
    RunGate m_gate;
    std::unique_ptr<test::TestSeams> m_test;
};

TEST_F(TaskIdentityTest, DeletingDuringAFetchLeavesEveryResultOnItsOwnTask) {
    struct Case {
        const char* name;
        int tasks;
        int checks;  // in flight at once
        std::vector<int> held;
        int deletedRow;
    };
    const Case cases[] = {
        {"the task being fetched, one at a time", 3, 1, {1}, 1},
        {"a task above the one being fetched, one at a time", 3, 1, {2}, 1},
        {"the task being fetched, with those above and below in flight", 5, 8, {2, 3, 4}, 3},
        {"a task above several in flight", 5, 4, {2, 3, 4, 5}, 1},
        {"the last task while all are in flight", 4, 8, {1, 2, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        m_host.setConcurrentChecks(c.checks);
        m_host.setSave(true);
        addTasks(c.tasks);
        const int deletedTask = c.deletedRow;
        passWith(c.held, [&] { m_table.removeTask(c.deletedRow); });

        ASSERT_EQ(m_table.rowCount(), c.tasks);
        const std::multiset<std::string> fetched = m_fetch->fetched();
        for (int row = 1; row < m_table.rowCount(); ++row) {
            const int task = taskAt(row);
            SCOPED_TRACE("task " + std::to_string(task) + " in row " + std::to_string(row));
            // Checked once, in this pass, with its own page and its own keywords.
            EXPECT_EQ(fetched.count(address(task)), 1u);
            EXPECT_EQ(m_table.cellText(row, kStatus), statusTexts().keywordsFound + word(task));
            EXPECT_FALSE(m_table.cellChecked(row, kEnabled));
            EXPECT_EQ(m_table.cellTextColour(row, kStatus), kRed);
            // Its copies carry its row of now.
            const std::string copy = "t" + std::to_string(task) + ".test-" + std::to_string(row) + ".txt";
            EXPECT_EQ(test::readFile(m_dir.path() / tempCopyFolder() / copy), word(task));
            EXPECT_EQ(test::readFile(m_dir.path() / keywordCopyFolder() / copy), word(task));
        }
        // The deleted task left no copy behind.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder())) {
            EXPECT_FALSE(
                entry.path().filename().string().starts_with("t" + std::to_string(deletedTask) + "."))
                << entry.path();
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder()), {}),
                  c.tasks - 1);
    }
}

TEST_F(TaskIdentityTest, AnEditDuringTheFetchDropsTheResultAndTheNextPassChecksAgain) {
    struct Case {
        const char* name;
        int column;
        std::string text;
        std::string statusAfterNextPass;
    };
    const Case cases[] = {
        {"address", kUrl, address(9), statusTexts().normal},
        {"keywords", kKeywords, "word1|word9", statusTexts().keywordsFound + "word1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        m_host.setConcurrentChecks(2);
        addTasks(2);
        passWith({1}, [&] { m_table.setCellText(1, c.column, c.text); });
        EXPECT_EQ(m_table.cellText(1, kStatus), initialStatusText());
        EXPECT_TRUE(m_table.cellChecked(1, kEnabled));
        EXPECT_EQ(m_table.cellTextColour(1, kStatus), kBlack);
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / keywordCopyFolder()));
        EXPECT_EQ(m_table.cellText(2, kStatus), statusTexts().keywordsFound + word(2));

        CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass();
        EXPECT_EQ(m_table.cellText(1, kStatus), c.statusAfterNextPass);
        EXPECT_EQ(m_fetch->fetched().count(m_table.cellText(1, kUrl)), c.column == kUrl ? 1u : 2u);
    }
}

}  // namespace
}  // namespace qv
