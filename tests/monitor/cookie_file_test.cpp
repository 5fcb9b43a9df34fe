#include "monitor/cookie_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "monitor/check_cycle.h"
#include "monitor/run_gate.h"
#include "monitor/status_texts.h"
#include "monitor_fakes.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// Cookie files as users (or anything else on the machine) may leave them, read by the real check
// cycle and seen on the wire of a local server: only one line of a regular file of at most 64 KB
// ever reaches a request.
namespace qv {
namespace {

using test::ScriptedServer;
using test::TempDir;

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::function<void(const fs::path& cookie, const fs::path& dir)> make;
    const std::string& status;  // the status cell after the pass
    std::string cookieLine;     // the Cookie line on the wire; empty when no request may arrive
};

class CookieFileTest : public ::testing::Test {
protected:
    CookieFileTest() {
        test::makeWorkFolders(m_dir.path());
        m_table.setUpTaskTable();
        m_test = test::makeTestSeams(m_dir.path(), productionFetch);
        m_server.setDefault(test::httpReply("200 OK", "Content-Type: text/html\r\n", "page"));
    }

    TempDir m_dir;
    ScriptedServer m_server;
    TaskTable m_table;
    test::FakeHost m_host;
    RunGate m_gate;
    std::unique_ptr<test::TestSeams> m_test;
};

void write(const fs::path& path, std::string_view bytes) { test::writeFile(path, bytes); }

TEST_F(CookieFileTest, OnlyOneLineOfASmallRegularFileIsSent) {
    const StatusTexts& t = statusTexts();
    const std::string oneLine = "Cookie: sid=42; theme=dark\r\n";
    const std::string atLimit(kCookieFileLimit - 2, 'v');
    const Case cases[] = {
        {"one line", [](const fs::path& c, const fs::path&) { write(c, "sid=42; theme=dark"); }, t.normal,
         oneLine},
        {"one line break at the end",
         [](const fs::path& c, const fs::path&) { write(c, "sid=42; theme=dark\r\n"); }, t.normal, oneLine},
        {"link to a regular file",
         [](const fs::path& c, const fs::path& d) {
             write(d / "real.txt", "sid=42; theme=dark\n");
             fs::create_symlink(d / "real.txt", c);
         },
         t.normal, oneLine},
        {"exactly 64 KB", [&](const fs::path& c, const fs::path&) { write(c, "a=" + atLimit); }, t.normal,
         "Cookie: a=" + atLimit + "\r\n"},
        {"one byte over 64 KB", [&](const fs::path& c, const fs::path&) { write(c, "a=" + atLimit + "v"); },
         t.cookieTooLarge, ""},
        {"64 KB and a line break",
         [&](const fs::path& c, const fs::path&) { write(c, "a=" + atLimit + "\n"); }, t.cookieTooLarge, ""},
        {"CR LF inside adds a header",
         [](const fs::path& c, const fs::path&) { write(c, "sid=42\r\nHost: evil.example\r\n"); },
         t.cookieMoreThanOneLine, ""},
        {"bare LF inside", [](const fs::path& c, const fs::path&) { write(c, "sid=42\nX-Evil: 1"); },
         t.cookieMoreThanOneLine, ""},
        {"bare CR inside", [](const fs::path& c, const fs::path&) { write(c, "sid=42\rX-Evil: 1"); },
         t.cookieMoreThanOneLine, ""},
        {"two line breaks at the end", [](const fs::path& c, const fs::path&) { write(c, "sid=42\r\n\r\n"); },
         t.cookieMoreThanOneLine, ""},
        {"folder", [](const fs::path& c, const fs::path&) { fs::create_directory(c); },
         t.cookieNotRegularFile, ""},
        {"FIFO that nobody writes",
         [](const fs::path& c, const fs::path&) { ASSERT_EQ(mkfifo(c.c_str(), 0600), 0); },
         t.cookieNotRegularFile, ""},
        {"link to an endless device",
         [](const fs::path& c, const fs::path&) { fs::create_symlink("/dev/zero", c); },
         t.cookieNotRegularFile, ""},
        {"dangling link", [](const fs::path& c, const fs::path& d) { fs::create_symlink(d / "gone.txt", c); },
         t.noCookieFile, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.clearTasks();
        const int row = test::addReadyTask(m_table, m_server.baseUrl() + "/c", "absent", true);
        const fs::path cookie = m_dir.path() / "cookie" / (std::to_string(row) + ".txt");
        TempDir elsewhere;
        c.make(cookie, elsewhere.path());
        const std::size_t before = m_server.requests().size();

        CheckCycle(m_table, m_host, m_test->seams, m_gate).runPass();

        EXPECT_EQ(gbkToUtf8(m_table.cellText(row, kStatus)), gbkToUtf8(c.status));
        const std::vector<std::string> requests = m_server.requests();
        if (c.cookieLine.empty()) {
            EXPECT_EQ(requests.size(), before);
        } else {
            ASSERT_EQ(requests.size(), before + 1);
            const std::string& request = requests.back();
            EXPECT_NE(request.find("\r\n" + c.cookieLine), std::string::npos) << request.substr(0, 300);
            EXPECT_EQ(request.find("Host: evil"), std::string::npos);
            EXPECT_TRUE(request.ends_with("\r\n\r\n"));
            EXPECT_EQ(request.find("\r\n\r\n"), request.size() - 4) << "one header block only";
        }
        fs::remove_all(cookie);
    }
}

}  // namespace
}  // namespace qv
