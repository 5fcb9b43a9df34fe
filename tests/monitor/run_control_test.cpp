#include "monitor/run_control.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "monitor/check_cycle.h"
#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor_fakes.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep their own heap; GCC ships no header for this part of their interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Start and Stop with real workers. Everything here also runs under ThreadSanitizer.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHost;
using test::NginxServer;
using test::ScriptedServer;
using test::TempDir;

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Waits for `ready` with a generous limit, so a fault fails the test instead of hanging it.
template <class Ready>
bool waitFor(Ready ready, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts table changes and notes any that comes after the test said Stop had returned.
class ChangeWatch final : public TaskTableListener {
public:
    void cellChanged(int, int) override { note(); }
    void rowsInserted(int, int) override {}
    void rowsRemoved(int, int) override {}
    void stopReturned() { m_afterStop = true; }
    void runAgain() { m_afterStop = false; }
    long long changes() const { return m_changes; }
    long long lateChanges() const { return m_late; }

private:
    void note() {
        ++m_changes;
        if (m_afterStop) ++m_late;
    }
    std::atomic<bool> m_afterStop{false};
    std::atomic<long long> m_changes{0};
    std::atomic<long long> m_late{0};
};

// What a run has shown: every cell the worker writes, the status bar, the copies and the sound.
struct Snapshot {
    std::vector<std::string> statuses;
    std::vector<bool> enabled;
    std::vector<std::uint32_t> colours;
    std::string bar0, bar1;
    long long barWrites = 0;
    std::map<std::string, std::string> copies;
    std::size_t soundCalls = 0;
    bool operator==(const Snapshot&) const = default;
};

class RunControlTest : public ::testing::Test {
protected:
    RunControlTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_table.setListener(&m_watch);
        test::writeFile(m_dir.path() / "声音提醒.wav", "RIFF");
        m_test = test::makeTestSeams(m_dir.path(), productionFetch);
        // Real one-second sleeps, woken by Stop.
        m_test->seams.waitOneSecond = [](RunGate& gate) { return gate.sleepFor(1s); };
    }
    ~RunControlTest() override { m_table.setListener(nullptr); }

    int addTask(const std::string& url, const std::string& keywords) {
        return test::addReadyTask(m_table, url, keywords);
    }

    std::unique_ptr<RunControl> makeControl() { return makeRunControl(m_table, m_host, m_test->seams); }

    Snapshot snapshot() const {
        Snapshot s;
        for (int row = 1; row < m_table.rowCount(); ++row) {
            s.statuses.push_back(m_table.cellText(row, kStatus));
            s.enabled.push_back(m_table.cellChecked(row, kEnabled));
            s.colours.push_back(m_table.cellTextColour(row, kStatus));
        }
        s.bar0 = m_host.statusBarText(0);
        s.bar1 = m_host.statusBarText(1);
        s.barWrites = m_host.statusBarWrites(0) + m_host.statusBarWrites(1);
        for (const auto* folder : {&tempCopyFolder(), &keywordCopyFolder()}) {
            for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / *folder)) {
                // A copy being staged (a hidden temporary file) is no copy until it is renamed.
                if (entry.path().filename().string().starts_with(".")) continue;
                s.copies[entry.path().string()] = test::readFile(entry.path());
            }
        }
        s.soundCalls = m_test->sound->calls().size();
        return s;
    }

    // Stops, takes what the run has shown, lets every worker end, and checks that nothing changed.
    void stopAndExpectNothingMore(std::unique_ptr<RunControl>& control) {
        control->stop();
        m_watch.stopReturned();
        EXPECT_FALSE(control->isRunning());
        const Snapshot atStop = snapshot();
        control.reset();  // joins every worker
        EXPECT_EQ(m_watch.lateChanges(), 0);
        EXPECT_TRUE(snapshot() == atStop);
    }

    TempDir m_dir;
    TaskTable m_table;
    ChangeWatch m_watch;
    FakeHost m_host;
    std::unique_ptr<test::TestSeams> m_test;
};

TEST_F(RunControlTest, StartResetsEveryStatusToBlackInitialBeforeTheWorkerRuns) {
    ScriptedServer scripted;
    scripted.setDefault(test::httpReply("200 OK", "", "page"));
    const int red = addTask(scripted.baseUrl() + "/red", "absent");
    m_table.setCellText(red, kStatus, utf8ToGbk("出现关键词：x"));
    m_table.setCellTextColour(red, kStatus, kRed);
    const int unticked = addTask(scripted.baseUrl() + "/off", "absent");
    m_table.setCellChecked(unticked, kEnabled, false);
    m_table.setCellText(unticked, kStatus, "old");
    // What the first fetch sees of the table.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    FetchFunction real = m_test->seams.fetch;
    m_test->seams.fetch = [&](const FetchRequest& request, const std::atomic<bool>& abort) {
        {
            std::lock_guard lock(mutex);
            for (const int row : {red, unticked}) {
                seen.emplace_back(m_table.cellText(row, kStatus), m_table.cellTextColour(row, kStatus));
            }
        }
        return real(request, abort);
    };
    m_host.setInterval("1000");
    auto control = makeControl();
    control->start();
    EXPECT_TRUE(control->isRunning());
    ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(1) == 1; }));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& [text, colour] : seen) {
            EXPECT_EQ(text, initialStatusText());
            EXPECT_EQ(colour, kBlack);
        }
    }
    // The reset leaves the enabled boxes alone.
    EXPECT_FALSE(m_table.cellChecked(unticked, kEnabled));
    EXPECT_EQ(m_table.cellText(unticked, kStatus), initialStatusText());
    EXPECT_EQ(m_table.cellText(red, kStatus), statusTexts().normal);
    stopAndExpectNothingMore(control);
}

TEST_F(RunControlTest, StopDuringASlowFetchAbandonsIt) {
    ScriptedServer scripted;
    test::ScriptedReply slow = test::httpReply("200 OK", "", "keyword");
    slow.silenceBefore = 60s;
    scripted.setDefault(slow);
    const int row = addTask(scripted.baseUrl() + "/slow", "keyword");
    m_host.setSave(true);
    m_host.setSound(true);
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] { return scripted.requests().size() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    stopAndExpectNothingMore(control);
    // The 60-second reply was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    EXPECT_EQ(m_table.cellText(row, kStatus), initialStatusText());
    EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
}

TEST_F(RunControlTest, StopDuringThePauseKeepsTheLastElapsedTime) {
    m_host.setInterval("100000");
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(0) >= 1; }));
    const auto before = std::chrono::steady_clock::now();
    stopAndExpectNothingMore(control);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    EXPECT_EQ(m_host.statusBarText(0).rfind(statusTexts().elapsedPrefix, 0), 0u);
}

TEST_F(RunControlTest, StopDuringAPassOfAHundredTasks) {
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    for (int i = 1; i <= 100; ++i) {
        const std::string name = "run/page" + std::to_string(i) + ".html";
        nginx.putFile(name, "<html>page " + std::to_string(i) + (i % 3 == 0 ? " keyword" : "") + "</html>");
        addTask(nginx.baseUrl() + "/" + name, "keyword");
    }
    m_host.setSave(true);
    m_host.setSound(true);
    std::atomic<int> fetches{0};
    FetchFunction real = m_test->seams.fetch;
    m_test->seams.fetch = [&](const FetchRequest& request, const std::atomic<bool>& abort) {
        ++fetches;
        return real(request, abort);
    };
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] { return fetches.load() >= 40; }));
    stopAndExpectNothingMore(control);
    EXPECT_LT(fetches.load(), 100);
    // A hit is written whole or not at all.
    for (int row = 1; row <= 100; ++row) {
        const bool hitShown = m_table.cellText(row, kStatus).starts_with(statusTexts().keywordsFound);
        EXPECT_EQ(hitShown, !m_table.cellChecked(row, kEnabled)) << row;
        EXPECT_EQ(hitShown, m_table.cellTextColour(row, kStatus) == kRed) << row;
    }
}

TEST_F(RunControlTest, TwoHundredRapidStartStopPairs) {
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    nginx.putFile("rapid/hit.html", "<html>keyword</html>");
    nginx.putFile("rapid/plain.html", "<html>plain</html>");
    m_host.setSave(true);
    m_host.setSound(true);
    m_host.setInterval("0");
    // One at a time over a few tasks, and sixteen at a time over more tasks than that.
    for (const auto& [checks, tasks] : {std::pair{1, 5}, std::pair{16, 40}}) {
        SCOPED_TRACE(checks);
        m_watch.runAgain();
        m_table.clearTasks();
        for (int i = 0; i < tasks; ++i) {
            addTask(nginx.baseUrl() + (i % 2 == 0 ? "/rapid/hit.html" : "/rapid/plain.html"), "keyword");
        }
        m_host.setConcurrentChecks(checks);
        auto control = makeControl();
        for (int i = 0; i < 200; ++i) {
            const long long passes = m_host.statusBarWrites(1);
            control->start();
            // Now and then a run gets as far as whole passes before its Stop.
            if (i % 20 == 0) {
                ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(1) > passes + 1; }));
            }
            control->stop();
            // Each Start resets every row, whatever the stopped runs were doing.
            if (i % 50 == 0) {
                control->start();
                EXPECT_TRUE(control->isRunning());
            }
        }
        control->start();
        stopAndExpectNothingMore(control);
    }
}

TEST_F(RunControlTest, AServerThatNeverAnswersHoldsNoOtherCheck) {
    ScriptedServer silent;
    test::ScriptedReply never = test::httpReply("200 OK", "", "keyword");
    never.silenceBefore = 120s;
    silent.setDefault(never);
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    const int hanging = addTask(silent.baseUrl() + "/never", "keyword");
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "side/page" + std::to_string(i) + ".html";
        nginx.putFile(name, "<html>page " + std::to_string(i) + "</html>");
        addTask(nginx.baseUrl() + "/" + name, "keyword");
    }
    m_host.setConcurrentChecks(8);
    auto control = makeControl();
    control->start();
    // Every other page is checked while the silent one is still waited for.
    ASSERT_TRUE(waitFor(
        [&] {
            for (int row = 2; row <= 21; ++row) {
                if (m_table.cellText(row, kStatus) != statusTexts().normal) return false;
            }
            return true;
        },
        20s));
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(m_table.cellText(hanging, kStatus), initialStatusText());
    // The pass has not ended: it waits for its last check.
    EXPECT_EQ(m_host.statusBarWrites(1), 0);
    stopAndExpectNothingMore(control);
}

TEST_F(RunControlTest, DestructionWhileSixteenChecksHangEndsPromptly) {
    // Four servers, so that the limit per host lets all sixteen through at once.
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    test::ScriptedReply never = test::httpReply("200 OK", "", "keyword");
    never.silenceBefore = 120s;
    for (int s = 0; s < 4; ++s) {
        servers.push_back(std::make_unique<ScriptedServer>());
        servers.back()->setDefault(never);
        for (int i = 0; i < 4; ++i)
            addTask(servers.back()->baseUrl() + "/hang" + std::to_string(i), "keyword");
    }
    m_host.setConcurrentChecks(16);
    m_host.setSave(true);
    m_host.setSound(true);
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] {
        std::size_t requests = 0;
        for (const auto& server : servers) requests += server->requests().size();
        return requests == 16;
    }));
    const Snapshot atClose = snapshot();
    const auto before = std::chrono::steady_clock::now();
    control.reset();
    // Far below the hanging replies; a join on a fetch would sit here for two minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(snapshot() == atClose);
    for (int row = 1; row <= 16; ++row) EXPECT_EQ(m_table.cellText(row, kStatus), initialStatusText());
}

TEST_F(RunControlTest, DestructionWhileRunningStopsAndJoins) {
    NginxServer& nginx = NginxServer::instance();
    ASSERT_TRUE(nginx.started());
    nginx.putFile("close/page.html", "<html>plain</html>");
    addTask(nginx.baseUrl() + "/close/page.html", "keyword");
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(1) >= 3; }));
    control.reset();
    const Snapshot after = snapshot();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(snapshot() == after);
}

TEST_F(RunControlTest, EndlessPassesWithoutPauseKeepMemoryFlat) {
    // No task and no pause: pass after pass as fast as the worker can go.
    m_host.setInterval("0");
    auto control = makeControl();
    control->start();
    ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(1) >= 2000; }));
    const std::size_t early = heapInUse();
    const long long earlyPasses = m_host.statusBarWrites(1);
    ASSERT_TRUE(waitFor([&] { return m_host.statusBarWrites(1) >= earlyPasses + 100000; }, 300s));
    const std::size_t late = heapInUse();
    stopAndExpectNothingMore(control);
    EXPECT_LT(late, early + 256 * 1024) << "heap grew from " << early << " to " << late;
}

TEST_F(RunControlTest, StopWithoutStartAndDoubleStopDoNothing) {
    auto control = makeControl();
    control->stop();
    EXPECT_FALSE(control->isRunning());
    control->start();
    control->stop();
    control->stop();
    EXPECT_FALSE(control->isRunning());
}

}  // namespace
}  // namespace qv
