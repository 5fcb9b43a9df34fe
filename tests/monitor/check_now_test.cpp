#include "monitor/check_now.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "monitor_fakes.h"
#include "support/closed_port.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// Checking one task on demand against real pages: nginx for files, the scripted server for exact
// replies and for one that never comes, the production fetch in between.
namespace qv {
namespace {

using namespace std::chrono_literals;
using test::NginxServer;
using test::ScriptedServer;
using test::TempDir;
using Outcome = CheckNowReport::Outcome;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string page(std::string_view bodyUtf8) {
    return "<html><head><meta charset=\"utf-8\"><title>商品</title></head><body>" + std::string(bodyUtf8) +
           "</body></html>";
}

// Everything a row shows, to compare before and after.
std::vector<std::string> tableState(const TaskTable& table) {
    std::vector<std::string> cells;
    for (int row = 1; row < table.rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            cells.push_back(table.cellText(row, column) + "|" +
                            std::to_string(table.cellChecked(row, column)) + "|" +
                            std::to_string(table.cellTextColour(row, column)));
        }
        cells.push_back(table.statusCause(row));
    }
    return cells;
}

class CheckNowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        NginxServer& nginx = NginxServer::instance();
        nginx.putFile("check-now/shop.html", page("全场降价，欢迎选购。新品上市"));
    }

    CheckNowTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
    }

    void SetUp() override { ASSERT_TRUE(NginxServer::instance().started()); }

    static std::string nginxUrl(const std::string& path) { return NginxServer::instance().baseUrl() + path; }

    TaskId addTask(const std::string& url, const std::string& keywords, bool useCookie = false) {
        return m_table.taskId(test::addReadyTask(m_table, url, keywords, useCookie));
    }

    CheckNowReport check(TaskId id) { return checkTaskNow(m_table, id, m_dir.path(), m_fetch, m_abort); }

    TempDir m_dir;
    TaskTable m_table;
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_fetches{0};
    FetchFunction m_fetch = [this](const FetchRequest& request, const std::atomic<bool>& abort) {
        ++m_fetches;
        return productionFetch(request, abort);
    };
};

struct WantKeyword {
    const char* keyword;
    bool found;
    const char* beforeEnds = "";
    const char* afterStarts = "";
};

TEST_F(CheckNowTest, ReportsEachPartAndLeavesTheTableAsItIs) {
    const std::string shop = nginxUrl("/check-now/shop.html");
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/";
    struct Case {
        const char* name;
        std::string url;
        const char* keywords;
        std::string finalUrl;
        const char* statusLine;  // its start
        const char* statusText;  // its start
        std::vector<WantKeyword> keywordsWanted;
        bool searched = true;
        std::optional<FailureKind> failure = std::nullopt;
    };
    const Case cases[] = {
        {"hit: each keyword once, in the cell's order",
         shop,
         "缺货|降价|降价|新品",
         shop,
         "200 OK",
         "出现关键词：降价|新品",
         {{"缺货", false}, {"降价", true, "全场", "，欢迎选购。新品上市"}, {"新品", true, "选购。", "上市"}}},
        {"miss", shop, "缺货|售罄", shop, "200 OK", "正常", {{"缺货", false}, {"售罄", false}}},
        {"an empty keyword is found in any page, as in a check",
         shop,
         "|缺货",
         shop,
         "200 OK",
         "正常",
         {{"", true}, {"缺货", false}}},
        {"redirect: the final address is the target's",
         nginxUrl("/redirect?to=/check-now/shop.html"),
         "降价",
         shop,
         "200 OK",
         "出现关键词：降价",
         {{"降价", true, "全场", "，欢迎"}}},
        {"missing page: an answer, not searched",
         nginxUrl("/check-now/gone.html"),
         "降价",
         nginxUrl("/check-now/gone.html"),
         "404 Not Found",
         "异常：404 Not Found",
         {},
         false},
        {"refused port: the cause",
         refused,
         "降价",
         refused,
         "711 ",
         "异常：711 ",
         {},
         false,
         FailureKind::ConnectionRefused},
    };
    std::vector<TaskId> ids;
    for (const Case& c : cases) ids.push_back(addTask(gbk(c.url), gbk(c.keywords)));
    // A task switched off after a hit is checked all the same.
    m_table.setCellChecked(1, kEnabled, false);
    m_table.setCellText(1, kStatus, gbk("出现关键词：旧"));
    m_table.setCellTextColour(1, kStatus, kRed);
    const std::vector<std::string> before = tableState(m_table);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const CheckNowReport report = check(ids[i]);
        EXPECT_EQ(report.outcome, Outcome::fetched);
        EXPECT_EQ(report.serial, static_cast<int>(i) + 1);
        EXPECT_EQ(report.url, gbk(c.url));
        EXPECT_EQ(report.finalUrl, gbk(c.finalUrl));
        EXPECT_TRUE(report.statusLine.starts_with(gbk(c.statusLine))) << gbkToUtf8(report.statusLine);
        EXPECT_TRUE(report.statusText.starts_with(gbk(c.statusText))) << gbkToUtf8(report.statusText);
        EXPECT_EQ(report.searched, c.searched);
        EXPECT_FALSE(report.cookieSent);
        ASSERT_EQ(report.keywords.size(), c.keywordsWanted.size());
        for (std::size_t k = 0; k < c.keywordsWanted.size(); ++k) {
            const WantKeyword& want = c.keywordsWanted[k];
            const KeywordFinding& got = report.keywords[k];
            SCOPED_TRACE(want.keyword);
            EXPECT_EQ(got.keyword, gbk(want.keyword));
            EXPECT_EQ(got.found, want.found);
            if (!want.found) continue;
            EXPECT_EQ(got.context.match, gbk(want.keyword));
            EXPECT_TRUE(got.context.before.ends_with(gbk(want.beforeEnds))) << gbkToUtf8(got.context.before);
            EXPECT_TRUE(got.context.after.starts_with(gbk(want.afterStarts))) << gbkToUtf8(got.context.after);
        }
        if (c.failure) {
            ASSERT_TRUE(report.failure.has_value());
            EXPECT_EQ(report.failure->kind, *c.failure);
            EXPECT_TRUE(gbkToUtf8(report.failureText).starts_with("原因：连接被拒绝，步骤：发送请求"))
                << gbkToUtf8(report.failureText);
            EXPECT_EQ(report.bodyBytes, 0u);
            EXPECT_EQ(report.responseHeaders, "");
        } else {
            EXPECT_FALSE(report.failure.has_value());
            EXPECT_EQ(report.failureText, "");
            EXPECT_TRUE(report.responseHeaders.starts_with("HTTP/1.1 " + std::string(c.statusLine)))
                << report.responseHeaders;
            EXPECT_NE(report.responseHeaders.find("Content-Type: text/html"), std::string::npos);
        }
    }
    const CheckNowReport hit = check(ids[0]);
    EXPECT_EQ(hit.bodyBytes, page("全场降价，欢迎选购。新品上市").size());

    // No status, colour, tick or cause changed, and no page copy was written.
    EXPECT_EQ(tableState(m_table), before);
    for (const std::filesystem::path& folder : {tempCopyFolder(), keywordCopyFolder()}) {
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / folder));
    }
}

TEST_F(CheckNowTest, TellsTheCharsetAndWhy) {
    NginxServer& nginx = NginxServer::instance();
    const std::string words = "今日关键词";
    nginx.putFile("check-now/meta.html", page(words));
    nginx.putFile("cs-big5/check-now.html",
                  "<p>" + std::string("\xA4\xB5\xA4\xE9\xC3\xF6\xC1\xE4\xB5\xFC") + "</p>");
    nginx.putFile("check-now/bom.html", "\xEF\xBB\xBF<p>" + words + "</p>");
    nginx.putFile("check-now/utf8.html", "<p>" + words + "</p>");
    nginx.putFile("check-now/gbk.html", "<p>" + gbk(words) + "</p>");
    nginx.putFile("check-now/unknown.html", "<meta charset=x-klingon><p>" + gbk(words) + "</p>");
    struct Case {
        const char* name;
        const char* path;
        CharsetSource source;
        const char* decision;
    };
    const Case cases[] = {
        {"meta tag", "/check-now/meta.html", CharsetSource::MetaTag,
         "UTF-8（依据：网页的 meta 标签 charset=utf-8）"},
        {"header", "/cs-big5/check-now.html", CharsetSource::ContentType,
         "BIG5（依据：响应头 Content-Type charset=big5）"},
        {"byte-order mark", "/check-now/bom.html", CharsetSource::ByteOrderMark,
         "UTF-8（依据：字节顺序标记（BOM））"},
        {"utf-8 text", "/check-now/utf8.html", CharsetSource::Utf8Content, "UTF-8（依据：内容是 UTF-8）"},
        {"nothing: GBK", "/check-now/gbk.html", CharsetSource::None, "GBK，原样读取（依据：未指定编码）"},
        {"unknown name", "/check-now/unknown.html", CharsetSource::MetaTag,
         "GBK，原样读取（依据：网页的 meta 标签 charset=x-klingon，无法识别）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckNowReport report = check(addTask(nginxUrl(c.path), gbk("今日|不在")));
        EXPECT_EQ(report.charsetSource, c.source);
        EXPECT_EQ(gbkToUtf8(charsetDecisionText(report)), c.decision);
        // Decoded right, so the keyword is found on every page.
        ASSERT_EQ(report.keywords.size(), 2u);
        EXPECT_TRUE(report.keywords[0].found);
        EXPECT_FALSE(report.keywords[1].found);
    }
}

TEST_F(CheckNowTest, SendsTheCookieFileAsACheckDoesAndTimesTheFetch) {
    ScriptedServer server;
    test::ScriptedReply slow = test::httpReply("200 OK", "Content-Type: text/html\r\n", "Alpha");
    slow.silenceBefore = 300ms;
    server.setDefault(slow);
    const TaskId task = addTask(server.baseUrl() + "/account", "Alpha", true);
    const std::filesystem::path cookie = m_dir.path() / "cookie" / "1.txt";

    test::writeFile(cookie, "sid=abc; theme=dark\r\n");
    const CheckNowReport sent = check(task);
    EXPECT_EQ(sent.outcome, Outcome::fetched);
    EXPECT_TRUE(sent.cookieSent);
    EXPECT_NE(server.lastRequest().find("\r\nCookie: sid=abc; theme=dark\r\n"), std::string::npos)
        << server.lastRequest();
    EXPECT_EQ(sent.statusText, gbk("出现关键词：Alpha"));
    // At least the time the server kept silent.
    EXPECT_GE(sent.elapsed, 300ms);

    struct Case {
        const char* name;
        std::function<void()> make;
        CookieFileFault fault;
        const char* statusText;
    };
    const Case faults[] = {
        {"missing", [&] { std::filesystem::remove(cookie); }, CookieFileFault::missing, "异常：无cookie文件"},
        {"a folder", [&] { std::filesystem::create_directory(cookie); }, CookieFileFault::notRegularFile,
         "异常：cookie文件不是普通文件"},
        {"two lines",
         [&] {
             std::filesystem::remove(cookie);
             test::writeFile(cookie, "a=1\nb=2");
         },
         CookieFileFault::moreThanOneLine, "异常：cookie文件只能有一行"},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(c.name);
        c.make();
        const int fetchesBefore = m_fetches;
        const CheckNowReport report = check(task);
        EXPECT_EQ(report.outcome, Outcome::cookieFault);
        EXPECT_EQ(report.cookieFault, c.fault);
        EXPECT_EQ(report.statusText, gbk(c.statusText));
        EXPECT_FALSE(report.cookieSent);
        EXPECT_EQ(m_fetches, fetchesBefore);
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CheckNowTest, NothingToFetchWithoutAnAddressOrATask) {
    const TaskId empty = addTask("", "Alpha");
    const TaskId gone = addTask(nginxUrl("/check-now/shop.html"), "Alpha");
    m_table.removeTask(2);
    EXPECT_EQ(check(empty).outcome, Outcome::emptyAddress);
    EXPECT_EQ(check(gone).outcome, Outcome::taskGone);
    EXPECT_EQ(m_fetches, 0);
}

TEST_F(CheckNowTest, AbortEndsAFetchThatNeverAnswers) {
    ScriptedServer server;
    test::ScriptedReply never = test::httpReply("200 OK", "", "Alpha");
    never.silenceBefore = 120s;
    server.setDefault(never);
    const TaskId task = addTask(server.baseUrl() + "/hang", "Alpha");
    auto report = std::async(std::launch::async, [&] { return check(task); });
    for (int i = 0; i < 1000 && server.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server.requests().size(), 1u);
    m_abort = true;
    // Far less than the silence: an abort that did not reach the transfer would wait it out.
    ASSERT_EQ(report.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(report.get().outcome, Outcome::aborted);
}

}  // namespace
}  // namespace qv
