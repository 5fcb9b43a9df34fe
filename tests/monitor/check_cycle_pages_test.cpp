/*
 * Runs CheckCycle passes against the shared nginx server, ScriptedServer replies and a closed
 * port, then reads back each task's status text, cause, enabled box, colour and page copies. The
 * fixture makes the work folders in a temporary folder, sets up the table and builds test seams
 * around productionFetch. Each test adds ready tasks and runs one pass, or the whole cycle on a
 * thread. A test may replace seams such as fetch or waitOneSecond before it runs, as the
 * fetch-limit and cycle tests do. Expected texts are GBK because the table holds GBK.
 */
#include "monitor/check_cycle.h"

#include <gtest/gtest.h>

#include <thread>

#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor_fakes.h"
#include "support/closed_port.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// The check cycle against real pages: nginx for files, the scripted server for exact replies, the
// production fetch in between.
namespace qv {
namespace {

using test::closedPort;
using test::FakeHost;
using test::NginxServer;
using test::ScriptedServer;
using test::TempDir;

// Converts the UTF-8 literals of this file to GBK, the encoding of the table's cells.
std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

class CheckCyclePagesTest : public ::testing::Test {
protected:
    // The pages are put once for the whole suite; tests only read them, apart from changing.html.
    static void SetUpTestSuite() {
        NginxServer& nginx = NginxServer::instance();
        nginx.putFile("cycle/utf8.html",
                      "<html><head><meta charset=\"utf-8\"><title>新闻</title></head>"
                      "<body>今日 Alpha 关键词 beta</body></html>");
        nginx.putFile("cycle/gbk.html", "<html><head><meta charset=\"gbk\"></head><body>" +
                                            gbk("今日关键词出现 Alpha") + "</body></html>");
        nginx.putFile("cycle/plain.html", "<html><body>nothing to see</body></html>");
    }

    CheckCyclePagesTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        // productionFetch makes real HTTP requests. Tests may swap members of m_test->seams before
        // running a pass.
        m_test = test::makeTestSeams(m_dir.path(), productionFetch);
    }

    // Each test fails at once if nginx never started, instead of failing on every fetch.
    void SetUp() override { ASSERT_TRUE(NginxServer::instance().started()); }

    static std::string page(const std::string& name) {
        return NginxServer::instance().baseUrl() + "/cycle/" + name;
    }

    int addTask(const std::string& url, const std::string& keywords, bool useCookie = false) {
        return test::addReadyTask(m_table, url, keywords, useCookie);
    }

    // Builds a new CheckCycle for each pass; what one pass leaves for the next lives only in the
    // table, host, seams and gate.
    void runPass() { CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass(); }
    std::string status(int row) const { return m_table.cellText(row, kStatus); }
    std::filesystem::path copy(const std::filesystem::path& folder, int row) const {
        return m_dir.path() / folder / ("127.0.0.1-" + std::to_string(row) + ".txt");
    }

    TempDir m_dir;
    TaskTable m_table;
    FakeHost m_host;
    RunGate m_gate;
    std::unique_ptr<test::TestSeams> m_test;
};

TEST_F(CheckCyclePagesTest, EachStatusText) {
    ScriptedServer scripted;
    scripted.route("/fine", test::httpReply("200 Fine", "Content-Type: text/html\r\n", "Alpha"));
    // A status line with no reason phrase gives just the code: "异常：200".
    scripted.route("/bare", test::httpReply("200", "Content-Type: text/html\r\n", "Alpha"));
    const int normal = addTask(page("plain.html"), "Alpha");
    const int missing = addTask(page("no-such-page.html"), "Alpha");
    const int fine = addTask(scripted.baseUrl() + "/fine", "Alpha");
    const int bare = addTask(scripted.baseUrl() + "/bare", "Alpha");
    // Nothing listens on the closed port, so the connection is refused.
    const int refused = addTask("http://127.0.0.1:" + std::to_string(closedPort()) + "/", "Alpha");
    // An address of only spaces fails while the address is parsed, before any request goes out.
    const int spaces = addTask("   ", "Alpha");
    runPass();
    EXPECT_EQ(status(normal), statusTexts().normal);
    EXPECT_EQ(status(missing), gbk("异常：404 Not Found"));
    // Any status other than "200 OK" is an exception, even one with code 200. The text shows the
    // code and reason as the server sent them.
    EXPECT_EQ(status(fine), gbk("异常：200 Fine"));
    EXPECT_EQ(status(bare), gbk("异常：200"));
    // The engine's numbered failure text follows the prefix.
    EXPECT_TRUE(status(refused).starts_with(statusTexts().failurePrefix + "7")) << gbkToUtf8(status(refused));
    EXPECT_TRUE(status(spaces).starts_with(statusTexts().failurePrefix + "7")) << gbkToUtf8(status(spaces));
    // None of these is a hit, so all stay enabled and black.
    for (const int row : {normal, missing, fine, bare, refused, spaces}) {
        EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
        EXPECT_EQ(m_table.cellTextColour(row, kStatus), kBlack);
    }
    // A failure of the fetch says why beside its text; an answer of the server needs no cause.
    EXPECT_TRUE(
        gbkToUtf8(m_table.statusCause(refused)).starts_with("原因：连接被拒绝，步骤：发送请求，代码 7："))
        << gbkToUtf8(m_table.statusCause(refused));
    EXPECT_EQ(gbkToUtf8(m_table.statusCause(spaces)), "原因：步骤：解析网址");
    for (const int row : {normal, missing, fine, bare}) EXPECT_EQ(m_table.statusCause(row), "");
    // Only the page fetched with "200 OK" is copied.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder()), {}), 1);
}

TEST_F(CheckCyclePagesTest, HitsOnUtf8AndGbkPagesInTheOrderOfTheCell) {
    // With saving on, a hit's copy is also written to the keyword folder.
    m_host.setSave(true);
    const int utf8 = addTask(page("utf8.html"), gbk("beta|关键词|Gamma|新闻"));
    const int gbkPage = addTask(page("gbk.html"), gbk("ALPHA|关键词"));
    const int none = addTask(page("plain.html"), gbk("关键词"));
    runPass();
    // The cell "beta|关键词|Gamma|新闻" gives "beta|关键词|新闻". Gamma is absent and dropped, the cell's
    // order is kept, and 新闻 is found in the title.
    EXPECT_EQ(status(utf8), gbk("出现关键词：beta|关键词|新闻"));
    // "ALPHA" does not match the page's "Alpha", so matching respects case.
    EXPECT_EQ(status(gbkPage), gbk("出现关键词：关键词"));
    EXPECT_EQ(status(none), statusTexts().normal);
    for (const int row : {utf8, gbkPage}) {
        // A hit unticks the task and turns its status red.
        EXPECT_FALSE(m_table.cellChecked(row, kEnabled));
        EXPECT_EQ(m_table.cellTextColour(row, kStatus), kRed);
    }
    EXPECT_TRUE(m_table.cellChecked(none, kEnabled));

    // Both copies hold the page text in GBK, the same in either folder.
    const std::string gbkText = test::readFile(copy(tempCopyFolder(), gbkPage));
    EXPECT_NE(gbkText.find(gbk("今日关键词出现")), std::string::npos);
    EXPECT_EQ(test::readFile(copy(keywordCopyFolder(), gbkPage)), gbkText);
    EXPECT_NE(test::readFile(copy(tempCopyFolder(), utf8)).find(gbk("今日 Alpha 关键词")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(copy(keywordCopyFolder(), none)));
}

// A page that broke off reads as a failure and leaves the last whole copy as it was.
TEST_F(CheckCyclePagesTest, ACutPageIsA713AndWritesNoCopy) {
    ScriptedServer scripted;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    // The header promises 1000 bytes, but the server sends fewer and closes.
    test::ScriptedReply shortBody{head + "Content-Length: 1000\r\n\r\nAlpha, part"};
    // The chunked body never gets its closing zero-length chunk.
    test::ScriptedReply unendedChunks{head + "Transfer-Encoding: chunked\r\n\r\n5\r\nAlpha\r\n"};
    test::ScriptedReply reset{head + "Content-Length: 1000\r\n\r\nAlpha, part"};
    reset.holdOpen = std::chrono::milliseconds(200);
    // The same short body, held open for 200 ms and then ended with a reset instead of a close.
    reset.resetAtEnd = true;
    scripted.route("/short", shortBody);
    scripted.route("/chunks", unendedChunks);
    scripted.route("/reset", reset);
    const int rows[] = {addTask(scripted.baseUrl() + "/short", "Alpha"),
                        addTask(scripted.baseUrl() + "/chunks", "Alpha"),
                        addTask(scripted.baseUrl() + "/reset", "Alpha")};
    for (const int row : rows) {
        // An earlier copy is put in place for each row so that the test can show it survives.
        test::writeFile(copy(tempCopyFolder(), row), "earlier whole page");
    }
    runPass();
    for (const int row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(status(row), gbk("异常：713 读取数据失败!"));
        EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
        EXPECT_EQ(test::readFile(copy(tempCopyFolder(), row)), "earlier whole page");
    }
    // Three files are exactly the earlier copies, so no copy was written for a cut page.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder()), {}), 3);
}

// A server that trickles for ever holds its own task only up to the whole-fetch limit, and a page
// past the size limit fails as too large; the tasks after them are checked in the same pass. The
// limits are lowered here through the fetch the cycle is given.
TEST_F(CheckCyclePagesTest, TheFetchLimitsEndAHangingOrHugePageAndThePassGoesOn) {
    ScriptedServer scripted;
    test::ScriptedReply trickle{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                std::string(100000, 'x')};
    // 100000 bytes at 50 ms each would take far longer than the 1500 ms limit set below.
    trickle.pauseBetweenBytes = std::chrono::milliseconds(50);
    scripted.route("/trickle", trickle);
    scripted.route("/huge",
                   test::httpReply("200 OK", "Content-Type: text/html\r\n", std::string(200000, 'A')));
    // The wrapper lowers the limits on each request. The 200000-byte huge page is past its
    // 100000-byte cap.
    m_test->seams.fetch = [](const FetchRequest& request, const std::atomic<bool>& abort) {
        FetchRequest limited = request;
        limited.limits.wholeMs = 1500;
        limited.limits.bodyBytes = 100000;
        return productionFetch(limited, abort);
    };
    const int trickling = addTask(scripted.baseUrl() + "/trickle", "absent");
    const int huge = addTask(scripted.baseUrl() + "/huge", "A");
    const int after = addTask(page("plain.html"), "absent");
    const auto started = std::chrono::steady_clock::now();
    runPass();
    // About 1.5 s for the trickle plus two quick tasks stays under 5 s, which shows the pass was
    // not held by the trickling server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(status(trickling), gbk("异常：712 服务器未响应!"));
    EXPECT_EQ(gbkToUtf8(m_table.statusCause(trickling)), "原因：超时，步骤：等待响应");
    EXPECT_EQ(status(huge), gbk("异常：网页超过64MB"));
    EXPECT_EQ(gbkToUtf8(m_table.statusCause(huge)), "原因：网页过大，步骤：读取网页");
    EXPECT_TRUE(m_table.cellChecked(huge, kEnabled)) << "no hit on a page that was not taken";
    EXPECT_EQ(status(after), statusTexts().normal);
    EXPECT_FALSE(std::filesystem::exists(copy(tempCopyFolder(), huge)));
}

TEST_F(CheckCyclePagesTest, CopyIsReplacedWholeByTheNextPage) {
    // First 5000 bytes, then "short". The second copy must have no trailing x left from the first.
    NginxServer::instance().putFile("cycle/changing.html", std::string(5000, 'x'));
    const int row = addTask(page("changing.html"), "absent");
    runPass();
    EXPECT_EQ(test::readFile(copy(tempCopyFolder(), row)), std::string(5000, 'x'));
    NginxServer::instance().putFile("cycle/changing.html", "short");
    runPass();
    EXPECT_EQ(test::readFile(copy(tempCopyFolder(), row)), "short");
}

TEST_F(CheckCyclePagesTest, CookieFileGoesOutAsItIsAndAMissingOneSendsNothing) {
    ScriptedServer scripted;
    scripted.setDefault(test::httpReply("200 OK", "Content-Type: text/html\r\n", "page"));
    // The cookie box is ticked, but there is no cookie file yet.
    const int row = addTask(scripted.baseUrl() + "/c", "absent", true);
    runPass();
    EXPECT_EQ(status(row), statusTexts().noCookieFile);
    // A missing cookie file stops the task before any connection is made.
    EXPECT_EQ(scripted.connectionCount(), 0);
    EXPECT_TRUE(scripted.requests().empty());

    // The cookie file for a row is cookie/<row>.txt. Its text, up to its line break, is sent as
    // the Cookie header line.
    test::writeFile(m_dir.path() / "cookie" / (std::to_string(row) + ".txt"), "sid=42; theme=dark\r\n");
    runPass();
    EXPECT_EQ(status(row), statusTexts().normal);
    ASSERT_EQ(scripted.requests().size(), 1u);
    EXPECT_NE(scripted.lastRequest().find("Cookie: sid=42; theme=dark\r\n"), std::string::npos)
        << scripted.lastRequest();

    // Without the cookie box no Cookie line goes out, though the file is there.
    m_table.setCellChecked(row, kUseCookie, false);
    runPass();
    ASSERT_EQ(scripted.requests().size(), 2u);
    EXPECT_EQ(scripted.lastRequest().find("Cookie:"), std::string::npos);
}

TEST_F(CheckCyclePagesTest, TheCycleRunsPassAfterPassUntilStopped) {
    const int row = addTask(page("plain.html"), "absent");
    // The pause between passes is set to 2 seconds.
    m_host.setInterval("2");
    // A fixed local time makes the last-check text known: 2025-1-2 3:04 gives "2025年1月2日3时4分".
    m_test->clock->setLocalTime({2025, 1, 2, 3, 4, 0});
    // Two passes with their pauses, then Stop during the third pause.
    int waits = 0;
    // Each of waits 1 to 4 advances the fake clock by one second, so the running time ends at 4 s.
    // The fifth wait stops the gate and returns false.
    m_test->seams.waitOneSecond = [&](RunGate& gate) {
        if (++waits == 5) {
            gate.stop();
            return false;
        }
        m_test->clock->advance(1);
        return true;
    };
    // runCheckCycle runs until the gate stops it; join waits for it to return.
    std::thread worker([&] { runCheckCycle(m_table, m_host, m_test->seams, m_gate); });
    worker.join();
    EXPECT_EQ(status(row), statusTexts().normal);
    // Field 1 holds the last-check time and field 0 the running time, as the texts checked below
    // show.
    EXPECT_EQ(m_host.statusBarWrites(1), 3);
    EXPECT_EQ(m_host.statusBarWrites(0), 4);
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：4秒"));
    EXPECT_EQ(m_host.statusBarText(1), gbk("最近检测：2025年1月2日3时4分"));
}

}  // namespace
}  // namespace qv
