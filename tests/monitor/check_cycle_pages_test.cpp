#include "monitor/check_cycle.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor_fakes.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// The check cycle against real pages: nginx for files, the scripted server for exact replies, the
// production fetch in between.
namespace qv {
namespace {

using test::FakeHost;
using test::NginxServer;
using test::ScriptedServer;
using test::TempDir;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class CheckCyclePagesTest : public ::testing::Test {
protected:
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
        m_test = test::makeTestSeams(m_dir.path(), productionFetch);
    }

    void SetUp() override { ASSERT_TRUE(NginxServer::instance().started()); }

    static std::string page(const std::string& name) {
        return NginxServer::instance().baseUrl() + "/cycle/" + name;
    }

    int addTask(const std::string& url, const std::string& keywords, bool useCookie = false) {
        return test::addReadyTask(m_table, url, keywords, useCookie);
    }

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
    scripted.route("/bare", test::httpReply("200", "Content-Type: text/html\r\n", "Alpha"));
    const int normal = addTask(page("plain.html"), "Alpha");
    const int missing = addTask(page("no-such-page.html"), "Alpha");
    const int fine = addTask(scripted.baseUrl() + "/fine", "Alpha");
    const int bare = addTask(scripted.baseUrl() + "/bare", "Alpha");
    const int refused = addTask("http://127.0.0.1:" + std::to_string(closedPort()) + "/", "Alpha");
    const int spaces = addTask("   ", "Alpha");
    runPass();
    EXPECT_EQ(status(normal), statusTexts().normal);
    EXPECT_EQ(status(missing), gbk("异常：404 Not Found"));
    EXPECT_EQ(status(fine), gbk("异常：200 Fine"));
    EXPECT_EQ(status(bare), gbk("异常：200"));
    // The engine's numbered failure text follows the prefix.
    EXPECT_TRUE(status(refused).starts_with(statusTexts().failurePrefix + "7")) << gbkToUtf8(status(refused));
    EXPECT_TRUE(status(spaces).starts_with(statusTexts().failurePrefix + "7")) << gbkToUtf8(status(spaces));
    for (const int row : {normal, missing, fine, bare, refused, spaces}) {
        EXPECT_TRUE(m_table.cellChecked(row, kEnabled));
        EXPECT_EQ(m_table.cellTextColour(row, kStatus), kBlack);
    }
    // Only the page fetched with "200 OK" is copied.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path() / tempCopyFolder()), {}), 1);
}

TEST_F(CheckCyclePagesTest, HitsOnUtf8AndGbkPagesInTheOrderOfTheCell) {
    m_host.setSave(true);
    const int utf8 = addTask(page("utf8.html"), gbk("beta|关键词|Gamma|新闻"));
    const int gbkPage = addTask(page("gbk.html"), gbk("ALPHA|关键词"));
    const int none = addTask(page("plain.html"), gbk("关键词"));
    runPass();
    EXPECT_EQ(status(utf8), gbk("出现关键词：beta|关键词|新闻"));
    EXPECT_EQ(status(gbkPage), gbk("出现关键词：关键词"));
    EXPECT_EQ(status(none), statusTexts().normal);
    for (const int row : {utf8, gbkPage}) {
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

TEST_F(CheckCyclePagesTest, CopyIsReplacedWholeByTheNextPage) {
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
    const int row = addTask(scripted.baseUrl() + "/c", "absent", true);
    runPass();
    EXPECT_EQ(status(row), statusTexts().noCookieFile);
    EXPECT_EQ(scripted.connectionCount(), 0);
    EXPECT_TRUE(scripted.requests().empty());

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
    m_host.setInterval("2");
    m_test->clock->setLocalTime({2025, 1, 2, 3, 4, 0});
    // Two passes with their pauses, then Stop during the third pause.
    int waits = 0;
    m_test->seams.waitOneSecond = [&](RunGate& gate) {
        if (++waits == 5) {
            gate.stop();
            return false;
        }
        m_test->clock->advance(1);
        return true;
    };
    std::thread worker([&] { runCheckCycle(m_table, m_host, m_test->seams, m_gate); });
    worker.join();
    EXPECT_EQ(status(row), statusTexts().normal);
    EXPECT_EQ(m_host.statusBarWrites(1), 3);
    EXPECT_EQ(m_host.statusBarWrites(0), 4);
    EXPECT_EQ(m_host.statusBarText(0), gbk("运行时长：4秒"));
    EXPECT_EQ(m_host.statusBarText(1), gbk("最近检测：2025年1月2日3时4分"));
}

}  // namespace
}  // namespace qv
