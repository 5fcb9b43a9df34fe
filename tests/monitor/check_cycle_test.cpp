#include "monitor/check_cycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "monitor/check_log.h"
#include "monitor/hit_record.h"
#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor_fakes.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace qv {
namespace {

using test::FakeHost;
using test::TempDir;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// Answers from a table of pages and records every request; an unknown address gets no status.
class ScriptedFetch {
public:
    void serve(const std::string& url, std::string status, std::string text) {
        FetchResult result;
        setAnswerStatus(result, std::move(status));
        result.text = std::move(text);
        serve(url, std::move(result));
    }
    void serve(const std::string& url, FetchResult result) {
        std::lock_guard lock(m_mutex);
        m_pages[url] = std::move(result);
    }
    std::vector<FetchRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    FetchFunction function() {
        return [this](const FetchRequest& request, const std::atomic<bool>&) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            const auto page = m_pages.find(request.url);
            return page != m_pages.end() ? page->second : FetchResult();
        };
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, FetchResult> m_pages;
    std::vector<FetchRequest> m_requests;
};

class CheckCycleTest : public ::testing::Test {
protected:
    CheckCycleTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_test = test::makeTestSeams(m_dir.path(), m_fetch.function());
    }

    int addTask(const std::string& url, const std::string& keywords, bool useCookie = false) {
        return test::addReadyTask(m_table, url, keywords, useCookie);
    }

    void runPass() { CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass(); }
    std::string status(int row) const { return m_table.cellText(row, kStatus); }
    std::filesystem::path copyPath(const std::filesystem::path& folder, const std::string& name) const {
        return m_dir.path() / folder / name;
    }

    TempDir m_dir;
    TaskTable m_table;
    FakeHost m_host;
    ScriptedFetch m_fetch;
    RunGate m_gate;
    std::unique_ptr<test::TestSeams> m_test;
};

TEST_F(CheckCycleTest, StatusTextFollowsTheFetchStatus) {
    struct Case {
        const char* name;
        std::string status;
        std::string want;
    };
    const Case cases[] = {
        {"200 OK is normal", "200 OK", gbk("正常")},
        {"only the first six bytes count", "200 OKAY", gbk("正常")},
        {"another code", "404 Not Found", gbk("异常：404 Not Found")},
        {"200 with another reason", "200 Fine", gbk("异常：200 Fine")},
        {"reason in small letters", "200 ok", gbk("异常：200 ok")},
        {"shorter than six bytes", "200", gbk("异常：200")},
        {"engine error text", gbk("711 发送请求失败!"), gbk("异常：711 发送请求失败!")},
        {"no status at all", "", gbk("异常：")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        const int row = addTask("http://example.test/page", "absent");
        m_fetch.serve("http://example.test/page", c.status, "<html>page</html>");
        runPass();
        EXPECT_EQ(status(row), c.want);
        EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
        EXPECT_EQ(m_table.cellTextColour(row, kStatus), kBlack);
    }
}

// Every check that writes a status writes it with its cause and logs both, with the time, the
// serial and the address; a task that is not checked logs nothing.
TEST_F(CheckCycleTest, EveryCheckIsLoggedWithItsCauseBesideTheStatus) {
    FetchResult refused;
    refused.status = gbk("711 发送请求失败!");
    refused.failure = FetchFailure{FetchStep::Send, FailureKind::ConnectionRefused, 7, "Failed to connect"};
    m_fetch.serve("http://example.test/normal", "200 OK", "page");
    m_fetch.serve("http://example.test/hit", "200 OK", "alpha");
    m_fetch.serve("http://example.test/refused", refused);
    m_fetch.serve("http://example.test/missing", "404 Not Found", "");
    const int normal = addTask("http://example.test/normal", "alpha");
    const int hit = addTask("http://example.test/hit", "alpha");
    const int failed = addTask("http://example.test/refused", "alpha");
    const int missing = addTask("http://example.test/missing", "alpha");
    const int noCookie = addTask("http://example.test/normal", "alpha", true);
    const int disabled = addTask("http://example.test/normal", "alpha");
    m_table.setCellChecked(disabled, kEnabled, false);
    m_test->clock->setLocalTime({2026, 12, 13, 8, 30, 5});
    runPass();

    const std::string refusedCause = failureText(*refused.failure);
    struct Want {
        int row;
        std::string address;
        std::string status;
        std::string cause;
    };
    const std::vector<Want> wants = {
        {normal, "http://example.test/normal", statusTexts().normal, ""},
        {hit, "http://example.test/hit", statusTexts().keywordsFound + "alpha", ""},
        {failed, "http://example.test/refused", gbk("异常：711 发送请求失败!"), refusedCause},
        {missing, "http://example.test/missing", gbk("异常：404 Not Found"), ""},
        {noCookie, "http://example.test/normal", statusTexts().noCookieFile, ""},
    };
    const std::vector<CheckEvent> events = m_test->log->events();
    ASSERT_EQ(events.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        const Want& want = wants[i];
        SCOPED_TRACE(want.row);
        EXPECT_EQ(status(want.row), want.status);
        EXPECT_EQ(m_table.statusCause(want.row), want.cause);
        EXPECT_EQ(events[i].serial, want.row);
        EXPECT_EQ(events[i].address, want.address);
        EXPECT_EQ(events[i].outcome, want.status);
        EXPECT_EQ(events[i].cause, want.cause);
        EXPECT_EQ(events[i].time.year, 2026);
        EXPECT_EQ(events[i].time.second, 5);
    }
    EXPECT_EQ(m_table.statusCause(disabled), "");

    // The next outcome of the failed task brings its own cause, here none.
    m_fetch.serve("http://example.test/refused", "200 OK", "page");
    runPass();
    EXPECT_EQ(status(failed), statusTexts().normal);
    EXPECT_EQ(m_table.statusCause(failed), "");
}

// A check that throws (inside the fetch seam here) fails alone: its task reads "异常：检测出错"
// with what was thrown as the cause and a log line, and the run goes on pass after pass.
TEST_F(CheckCycleTest, ACheckThatThrowsFailsAloneAndTheRunGoesOn) {
    const int before = addTask("http://example.test/before", "absent");
    const int throwsError = addTask("http://example.test/error", "absent");
    const int throwsOther = addTask("http://example.test/other", "absent");
    const int after = addTask("http://example.test/after", "absent");
    m_fetch.serve("http://example.test/before", "200 OK", "page");
    m_fetch.serve("http://example.test/after", "200 OK", "page");
    std::atomic<int> attempts{0};
    FetchFunction inner = m_fetch.function();
    m_test->seams.fetch = [&](const FetchRequest& request, const std::atomic<bool>& abort) {
        ++attempts;
        if (request.url.ends_with("/error")) throw std::runtime_error("seam broke");
        if (request.url.ends_with("/other")) throw 42;
        return inner(request, abort);
    };
    m_host.setInterval("1");
    m_host.setConcurrentChecks(4);  // the checks run on workers of their own
    int waits = 0;
    m_test->seams.waitOneSecond = [&](RunGate& gate) {
        if (++waits == 2) {
            gate.stop();
            return false;
        }
        return true;
    };
    std::thread worker([&] { runCheckCycle(m_table, m_host, m_test->seams, m_gate); });
    worker.join();

    EXPECT_EQ(attempts.load(), 8) << "two whole passes";
    EXPECT_EQ(m_host.statusBarWrites(1), 2);
    EXPECT_EQ(status(before), statusTexts().normal);
    EXPECT_EQ(status(after), statusTexts().normal);
    EXPECT_EQ(status(throwsError), gbk("异常：检测出错"));
    EXPECT_EQ(m_table.statusCause(throwsError), gbk("原因：程序内部错误：seam broke"));
    EXPECT_EQ(status(throwsOther), gbk("异常：检测出错"));
    EXPECT_EQ(m_table.statusCause(throwsOther), gbk("原因：程序内部错误"));
    EXPECT_EQ(m_test->log->count(), 8);
    const std::vector<CheckEvent> events = m_test->log->events();
    ASSERT_EQ(events.size(), 8u);
    int logged = 0;
    for (const CheckEvent& event : events) {
        if (event.serial != throwsError) continue;
        ++logged;
        EXPECT_EQ(event.address, "http://example.test/error");
        EXPECT_EQ(event.outcome, gbk("异常：检测出错"));
        EXPECT_EQ(event.cause, gbk("原因：程序内部错误：seam broke"));
    }
    EXPECT_EQ(logged, 2);
}

TEST_F(CheckCycleTest, TasksNotReadyKeepTheirStatusAndSendNothing) {
    const int disabled = addTask("http://example.test/a", "a");
    m_table.setCellChecked(disabled, kEnabled, false);
    const int noUrl = addTask("", "a");
    const int noKeywords = addTask("http://example.test/b", "");
    m_table.setCellText(noKeywords, kStatus, "kept");
    runPass();
    runPass();
    EXPECT_EQ(status(disabled), initialStatusText());
    EXPECT_EQ(status(noUrl), initialStatusText());
    EXPECT_EQ(status(noKeywords), "kept");
    EXPECT_TRUE(m_fetch.requests().empty());
}

TEST_F(CheckCycleTest, KeywordsAreSplitAndFoundInTheOrderOfTheCell) {
    struct Case {
        const char* name;
        std::string keywords;
        std::string page;
        std::optional<std::string> found;  // nothing: no hit
    };
    const Case cases[] = {
        {"only the second of two", gbk("甲|乙"), gbk("<p>乙</p>"), gbk("乙")},
        {"both, in the cell's order", "beta|alpha", "alpha beta", "beta|alpha"},
        {"a keyword twice is reported once", "alpha|alpha", "alpha", "alpha"},
        {"repeats keep the order of first appearance", gbk("有货|缺货|有货|降价|缺货|有货"),
         gbk("降价 有货 缺货"), gbk("有货|缺货|降价")},
        {"a repeat of a keyword that is absent adds nothing", "beta|alpha|beta", "alpha", "alpha"},
        {"an empty keyword between each pair is reported once", "alpha||beta||gamma", "alpha beta gamma",
         "alpha||beta|gamma"},
        {"case counts", "ALPHA", "alpha", std::nullopt},
        {"empty keyword between two, both present", "alpha||beta", "alpha beta", "alpha||beta"},
        {"empty keyword between two, second present", "alpha||beta", "beta", "beta"},
        {"leading empty keyword adds nothing", "|alpha", "alpha", "alpha"},
        {"a lone bar never hits", "|", "alpha", std::nullopt},
        {"trailing bar adds no keyword", "alpha|", "alpha", "alpha"},
        {"a space is a keyword", " ", "a b", " "},
        {"spaces belong to the keyword", " alpha", "alpha", std::nullopt},
        // 啊啊 is B0 A1 B0 A1; A1 B0 only straddles two characters.
        {"matches start on characters only", "\xA1\xB0", gbk("啊啊"), std::nullopt},
        {"tags are part of the page", "<title>", "<title>x</title>", "<title>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        const int row = addTask("http://example.test/k", c.keywords);
        m_fetch.serve("http://example.test/k", "200 OK", c.page);
        runPass();
        if (c.found) {
            EXPECT_EQ(status(row), statusTexts().keywordsFound + *c.found);
            EXPECT_FALSE(m_table.cellChecked(row, kEnabled));
            EXPECT_EQ(m_table.cellTextColour(row, kStatus), kRed);
        } else {
            EXPECT_EQ(status(row), statusTexts().normal);
            EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
            EXPECT_EQ(m_table.cellTextColour(row, kStatus), kBlack);
        }
    }
}

TEST_F(CheckCycleTest, AHitIsToldOnceWithItsRowKeywordsAndTheTextAroundTheFirst) {
    addTask("http://example.test/quiet", "alpha");
    m_fetch.serve("http://example.test/quiet", "200 OK", "nothing");
    const int row = addTask("http://example.test/h", gbk("缺货|到货|降价"));
    m_fetch.serve("http://example.test/h", "200 OK", gbk("<p>今日\n\n  降价：商品已到货，欢迎选购</p>"));
    runPass();
    runPass();  // the task is unticked: no second hit
    const std::vector<TaskHit> hits = m_host.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].serial, row);
    EXPECT_EQ(hits[0].url, "http://example.test/h");
    EXPECT_EQ(hits[0].found, gbk("到货|降价"));
    EXPECT_EQ(hits[0].context.before, gbk("<p>今日 降价：商品已"));
    EXPECT_EQ(hits[0].context.match, gbk("到货"));
    EXPECT_EQ(hits[0].context.after, gbk("，欢迎选购</p>"));
}

TEST_F(CheckCycleTest, AHitIsCheckedNoMoreAndStaysRedUntilStart) {
    const int row = addTask("http://example.test/h", "alpha");
    m_fetch.serve("http://example.test/h", "200 OK", "alpha");
    runPass();
    ASSERT_EQ(status(row), statusTexts().keywordsFound + "alpha");
    runPass();
    EXPECT_EQ(m_fetch.requests().size(), 1u);

    // Ticked again by the user, the task is checked again and its later statuses keep the red.
    m_table.setCellChecked(row, kEnabled, true);
    m_fetch.serve("http://example.test/h", "200 OK", "nothing here");
    runPass();
    EXPECT_EQ(status(row), statusTexts().normal);
    EXPECT_EQ(m_table.cellTextColour(row, kStatus), kRed);
    m_fetch.serve("http://example.test/h", "500 Internal Server Error", "");
    runPass();
    EXPECT_EQ(status(row), gbk("异常：500 Internal Server Error"));
    EXPECT_EQ(m_table.cellTextColour(row, kStatus), kRed);
}

TEST_F(CheckCycleTest, CookieFileIsSentAsItIsBarOneLineBreakAtTheEnd) {
    struct Case {
        const char* name;
        std::string content;
        std::string sent;
    };
    const Case cases[] = {
        {"CR LF at the end dropped", "a=1; b=2\r\n", "a=1; b=2"},
        {"LF at the end dropped", "a=1\n", "a=1"},
        {"CR at the end dropped", "a=1\r", "a=1"},
        {"spaces stay", " a=1 ", " a=1 "},
        {"cut at the first zero byte", std::string("a=1\0b=2", 7), "a=1"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        const int row = addTask("http://example.test/c", "absent", true);
        test::writeFile(m_dir.path() / "cookie" / (std::to_string(row) + ".txt"), c.content);
        m_fetch.serve("http://example.test/c", "200 OK", "page");
        const std::size_t before = m_fetch.requests().size();
        runPass();
        const auto requests = m_fetch.requests();
        ASSERT_EQ(requests.size(), before + 1);
        ASSERT_TRUE(requests.back().cookieText.has_value());
        EXPECT_EQ(*requests.back().cookieText, c.sent);
        EXPECT_EQ(status(row), statusTexts().normal);
    }
}

TEST_F(CheckCycleTest, MissingCookieFileSendsNoRequestUntilTheFileExists) {
    const int plain = addTask("http://example.test/plain", "absent");
    const int cookie = addTask("http://example.test/c", "absent", true);
    m_fetch.serve("http://example.test/plain", "200 OK", "page");
    m_fetch.serve("http://example.test/c", "200 OK", "page");
    // A cookie file of the plain task's row is never read.
    test::writeFile(m_dir.path() / "cookie" / (std::to_string(plain) + ".txt"), "x=1");
    runPass();
    EXPECT_EQ(status(cookie), statusTexts().noCookieFile);
    auto requests = m_fetch.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://example.test/plain");
    EXPECT_FALSE(requests[0].cookieText.has_value());

    test::writeFile(m_dir.path() / "cookie" / (std::to_string(cookie) + ".txt"), "sid=42");
    runPass();
    requests = m_fetch.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].cookieText, std::optional<std::string>("sid=42"));
    EXPECT_EQ(status(cookie), statusTexts().normal);
}

TEST_F(CheckCycleTest, PassEndsWithTheDateAndTimeOfTheCheck) {
    m_test->clock->setLocalTime({2024, 3, 5, 14, 7, 9});
    runPass();  // no task rows: the pass only shows its time
    EXPECT_EQ(m_host.statusBarText(1), gbk("最近检测：2024年3月5日14时7分9秒"));
    m_test->clock->setLocalTime({2024, 12, 31, 0, 0, 0});
    runPass();
    EXPECT_EQ(m_host.statusBarText(1), gbk("最近检测：2024年12月31日"));
    EXPECT_EQ(m_host.statusBarWrites(0), 0);
}

TEST_F(CheckCycleTest, PassProgressCountsTheEndedChecksOfEnabledTasks) {
    addTask("http://example.test/a", "absent");
    addTask("http://example.test/b", "absent");
    addTask("http://example.test/no-keywords", "");  // enabled: its check ends at once
    const int off = addTask("http://example.test/off", "absent");
    m_table.setCellChecked(off, kEnabled, false);
    addTask("http://other.test/c", "absent");
    m_fetch.serve("http://example.test/a", "200 OK", "page");
    m_fetch.serve("http://example.test/b", "404 Not Found", "");
    struct Case {
        const char* name;
        int checks;
        const char* stopAt;  // the fetch that stops the run, or nothing
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"one at a time", 1, nullptr, {"0/4", "1/4", "2/4", "3/4", "4/4", "pass"}},
        {"eight at a time", 8, nullptr, {"0/4", "1/4", "2/4", "3/4", "4/4", "pass"}},
        // The stopped check and those after it end unseen, and the pass shows no time.
        {"stopped during the second fetch", 1, "http://example.test/b", {"0/4", "1/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.setConcurrentChecks(c.checks);
        RunGate gate;
        FetchFunction inner = m_fetch.function();
        m_test->seams.fetch = [&](const FetchRequest& request, const std::atomic<bool>& abort) {
            if (c.stopAt != nullptr && request.url == c.stopAt) gate.stop();
            return inner(request, abort);
        };
        CheckCycle(m_table, host, m_test->seams, gate).runPass();
        EXPECT_EQ(host.passEvents(), c.want);
    }
}

TEST_F(CheckCycleTest, APassWithoutEnabledTasksShowsNoProgress) {
    const int off = addTask("http://example.test/off", "absent");
    m_table.setCellChecked(off, kEnabled, false);
    runPass();
    EXPECT_EQ(m_host.passEvents(), std::vector<std::string>{"pass"});
}

TEST_F(CheckCycleTest, IntervalTextGivesTheNumberOfOneSecondPauses) {
    struct Case {
        const char* name;
        std::string interval;
        long long waits;
    };
    const Case cases[] = {
        {"three", "3", 3},      {"leading spaces and trailing letters", "  2s", 2},
        {"plus sign", "+1", 1}, {"zero", "0", 0},
        {"empty", "", 0},       {"letters", "abc", 0},
        {"negative", "-5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.setInterval(c.interval);
        m_test->waits = 0;
        CheckCycle(m_table, host, m_test->seams, m_gate).pause();
        EXPECT_EQ(m_test->waits.load(), c.waits);
        // Without a pause the elapsed time is not touched.
        EXPECT_EQ(host.statusBarWrites(0), c.waits);
    }
}

TEST_F(CheckCycleTest, ElapsedTimeCountsSecondsThenMinutesFromTheStart) {
    m_host.setInterval("1");
    CheckCycle cycle(m_table, m_host, m_test->seams, m_gate);  // the start time
    cycle.pause();
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：1秒"));
    m_test->clock->advance(57);
    cycle.pause();
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：59秒"));
    cycle.pause();
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：1分钟"));
    m_test->clock->advance(150 * 60 - 60 + 58);
    cycle.pause();
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：150分钟"));
}

TEST_F(CheckCycleTest, PageCopiesAreNamedByHostAndRowAndReplacedWhole) {
    const int first = addTask("http://Example.TEST:8080/a", "absent");
    const int second = addTask("http://example.test/b", "absent");
    m_fetch.serve("http://Example.TEST:8080/a", "200 OK", "first page, long text");
    m_fetch.serve("http://example.test/b", "404 Not Found", "not kept");
    runPass();
    const auto firstCopy = copyPath(tempCopyFolder(), "example.test-" + std::to_string(first) + ".txt");
    EXPECT_EQ(test::readFile(firstCopy), "first page, long text");
    EXPECT_FALSE(std::filesystem::exists(
        copyPath(tempCopyFolder(), "example.test-" + std::to_string(second) + ".txt")));

    m_fetch.serve("http://Example.TEST:8080/a", "200 OK", std::string("short\0", 6));
    runPass();
    EXPECT_EQ(test::readFile(firstCopy), std::string("short\0", 6));
    // Nothing but the copy itself is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(CheckCycleTest, HitCopyOnlyWhenSaveIsTicked) {
    const int quiet = addTask("http://quiet.test/", "alpha");
    m_fetch.serve("http://quiet.test/", "200 OK", "alpha");
    runPass();
    EXPECT_TRUE(std::filesystem::exists(copyPath(tempCopyFolder(), "quiet.test-1.txt")));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / keywordCopyFolder()));

    m_host.setSave(true);
    m_table.setCellChecked(quiet, kEnabled, true);
    m_fetch.serve("http://quiet.test/", "200 OK", gbk("alpha 网页"));
    runPass();
    EXPECT_EQ(test::readFile(copyPath(keywordCopyFolder(), "quiet.test-1.txt")), gbk("alpha 网页"));
}

TEST_F(CheckCycleTest, EachHitAddsOneRecordLineAndKeepsItsOwnCopyWhenSaveIsTicked) {
    m_test->seams.hitRecord = std::make_shared<HitRecord>(m_dir.path() / hitRecordFileName());
    const int row = addTask("http://shop.test/a", gbk("降价"));
    m_host.setSave(true);
    const std::string pages[] = {gbk("今日降价，欢迎"), gbk("又降价了"), gbk("还在降价")};
    const std::string stamp = "网页/命中记录/20240305-140709-";
    // The same second twice: the second copy takes a name of its own.
    const std::string wantCopies[] = {stamp + "shop.test-1.txt", stamp + "shop.test-1_2.txt", ""};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) m_host.setSave(false);
        m_table.setCellChecked(row, kEnabled, true);
        m_fetch.serve("http://shop.test/a", "200 OK", pages[i]);
        runPass();
        const std::vector<TaskHit> hits = m_host.hits();
        ASSERT_EQ(hits.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(hits[i].copyFile, gbk(wantCopies[i]));
        const std::vector<HitRecordRow> rows = readHitRecord(m_dir.path() / hitRecordFileName()).rows;
        ASSERT_EQ(rows.size(), hits.size());
        EXPECT_EQ(rows[i], hitRecordRow(hits[i]));
        EXPECT_EQ(rows[i].copyFile, wantCopies[i]);
    }
    // Each copy keeps the page of its own hit; none is replaced.
    EXPECT_EQ(test::readFile(m_dir.path() / wantCopies[0]), pages[0]);
    EXPECT_EQ(test::readFile(m_dir.path() / wantCopies[1]), pages[1]);
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(m_dir.path() / hitCopyFolder())) {
        ++files;
    }
    EXPECT_EQ(files, 2);
}

// A clock that runs a hook when the time of a hit is taken, just before its status is written.
class HookClock final : public MonitorClock {
public:
    CivilTime localTime() const override {
        if (hook) std::exchange(hook, nullptr)();
        return {2024, 3, 5, 14, 7, 9};
    }
    std::int64_t seconds() const override { return 0; }
    mutable std::function<void()> hook;
};

TEST(CheckCycleHitTest, AHitDroppedBeforeItsStatusLeavesNoRecordAndNoCopy) {
    struct Case {
        const char* name;
        std::function<void(TaskTable&, RunGate&, int row)> drop;
    };
    const Case cases[] = {
        {"Stop", [](TaskTable&, RunGate& gate, int) { gate.stop(); }},
        {"task deleted", [](TaskTable& table, RunGate&, int row) { table.removeTask(row); }},
        {"keywords edited",
         [](TaskTable& table, RunGate&, int row) { table.setCellText(row, kKeywords, "alpha|beta"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::makeWorkFolders(dir.path());
        TaskTable table;
        table.setUpTaskTable();
        const int row = test::addReadyTask(table, "http://shop.test/a", "alpha");
        ScriptedFetch fetch;
        fetch.serve("http://shop.test/a", "200 OK", "alpha page");
        std::unique_ptr<test::TestSeams> test = test::makeTestSeams(dir.path(), fetch.function());
        RunGate gate;
        auto clock = std::make_shared<HookClock>();
        clock->hook = [&] { c.drop(table, gate, row); };
        test->seams.clock = clock;
        test->seams.hitRecord = std::make_shared<HitRecord>(dir.path() / hitRecordFileName());
        FakeHost host;
        host.setSave(true);
        CheckCycle(table, host, test->seams, gate).runPass();

        EXPECT_EQ(clock->hook, nullptr);  // the hit got as far as its time
        EXPECT_TRUE(host.hits().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / hitRecordFileName()));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / hitCopyFolder()));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / keywordCopyFolder()));
    }
}

TEST_F(CheckCycleTest, AHostThatIsNoFileNameWritesNoCopyAndMonitoringGoesOn) {
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"query right after the host", "http://example.test?q=1"},
        {"backslash", "http://a\\..\\..\\evil/"},
        {"dot dot", "http://../"},
        {"dot", "http://./"},
        {"star", "http://a*b/"},
        {"control character", "http://a\tb/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        const int row = addTask(c.url, "alpha");
        m_host.setSave(true);
        m_fetch.serve(c.url, "200 OK", "alpha");
        runPass();
        EXPECT_EQ(status(row), statusTexts().keywordsFound + "alpha");
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / tempCopyFolder()));
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / keywordCopyFolder()));
        // Nothing landed beside the copy folders either.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / hitCopyFolder()));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path() / "网页"), {}), 3);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 2);
    }
}

TEST_F(CheckCycleTest, EmptyHostGivesADashName) {
    const int row = addTask("https://", "absent");
    m_fetch.serve("https://", "200 OK", "page");
    runPass();
    EXPECT_EQ(test::readFile(copyPath(tempCopyFolder(), "-" + std::to_string(row) + ".txt")), "page");
}

TEST_F(CheckCycleTest, HitPlaysTheAlertOnlyWhenSoundIsTicked) {
    test::writeFile(m_dir.path() / "声音提醒.wav", "RIFF");
    const int row = addTask("http://example.test/s", "alpha");
    m_fetch.serve("http://example.test/s", "200 OK", "alpha");
    runPass();
    EXPECT_TRUE(m_test->sound->calls().empty());

    m_host.setSound(true);
    m_table.setCellChecked(row, kEnabled, true);
    runPass();
    m_table.setCellChecked(row, kEnabled, true);
    runPass();
    // Each hit stops the earlier sound and starts the file afresh.
    const auto calls = m_test->sound->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "stop");
    EXPECT_EQ(calls[3], "play " + (m_dir.path() / "声音提醒.wav").string());
}

TEST_F(CheckCycleTest, RowsAddedDuringAPassWaitForTheNext) {
    addTask("http://example.test/a", "absent");
    FetchFunction inner = m_fetch.function();
    m_test->seams.fetch = [&](const FetchRequest& request, const std::atomic<bool>& abort) {
        if (m_table.rowCount() == 2) {
            addTask("http://example.test/late", "absent");
        }
        return inner(request, abort);
    };
    runPass();
    EXPECT_EQ(m_fetch.requests().size(), 1u);
    EXPECT_EQ(status(2), initialStatusText());
    runPass();
    EXPECT_EQ(status(2), gbk("异常："));
}

}  // namespace
}  // namespace qv
