// Hostile servers on loopback against the fetch the program makes: every one ends in a failure (or
// in the server's own status, with no harm done) within its limit, memory stays bounded, nothing is
// written, and no connection is made with any scheme but http and https.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"
#include "web/http_texts.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::httpReply;
using test::NginxServer;
using test::ScriptedReply;

// The peak resident size of this process so far, in bytes.
long long peakRss() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

struct Case {
    const char* name;
    std::string url;
    std::string status;
    seconds limit;
};

class HostileServers : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever the fetch might write would land in the working folder or the home folder.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_cwd.path());
        if (const char* home = getenv("HOME")) m_oldHome = home;
        setenv("HOME", m_home.path().c_str(), 1);
        m_peakBefore = peakRss();
    }
    void TearDown() override {
        // Generous: the replies themselves hold some 15 MB; a body or header taken without bound
        // would be hundreds.
        EXPECT_LT(peakRss() - m_peakBefore, 150LL << 20);
        EXPECT_TRUE(std::filesystem::is_empty(m_cwd.path()));
        EXPECT_TRUE(std::filesystem::is_empty(m_home.path()));
        std::filesystem::current_path(m_oldCwd);
        if (m_oldHome.empty()) {
            unsetenv("HOME");
        } else {
            setenv("HOME", m_oldHome.c_str(), 1);
        }
    }

    // One fetch over a libcurl platform as the program makes them, trusting the test CA so that a
    // certificate fails for its own fault alone; "wrong.test" is the CA's server under another name.
    static FetchResult fetch(FetchRequest request) {
        CurlHttpPlatform::Options options;
        options.caFile = NginxServer::instance().caFile();
        options.resolve = {"wrong.test:" + std::to_string(NginxServer::instance().httpsPort()) +
                           ":127.0.0.1"};
        CurlHttpPlatform platform(std::move(options));
        return fetchPage(platform, request);
    }

    static void runCases(const std::vector<Case>& cases, int timeoutSeconds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FetchRequest request;
            request.url = c.url;
            request.timeoutSeconds = timeoutSeconds;
            const auto started = std::chrono::steady_clock::now();
            const FetchResult result = fetch(request);
            EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit);
            EXPECT_EQ(result.status, c.status);
        }
    }

    test::ScriptedServer server;

private:
    test::TempDir m_cwd;
    test::TempDir m_home;
    std::filesystem::path m_oldCwd;
    std::string m_oldHome;
    long long m_peakBefore = 0;
};

TEST_F(HostileServers, EachEndsWithinItsLimit) {
    ASSERT_TRUE(NginxServer::instance().started());
    const HttpTexts& t = httpTexts();
    const std::string base = server.baseUrl();

    std::string manyLines;
    for (int i = 0; i < 100000; ++i) manyLines += "X-Line-" + std::to_string(i) + ": v\r\n";
    server.route("/many-lines", httpReply("200 OK", manyLines, "body"));
    server.route("/long-line", httpReply("200 OK", "X-Long: " + std::string(10 << 20, 'a') + "\r\n", "body"));
    ScriptedReply garbage;
    garbage.bytes = std::string("\x01\xff garbage \x7f\r\n\r\nbody", 20);
    server.route("/garbage", garbage);
    ScriptedReply http09;
    http09.bytes = "<html>a reply without any status line or header</html>";
    server.route("/http09", http09);
    ScriptedReply lengthShort;  // more body than announced: the rest is never read
    lengthShort.bytes = "HTTP/1.1 200 Short\r\nContent-Length: 4\r\n\r\nbodyand a great deal more";
    server.route("/length-short", lengthShort);
    ScriptedReply lengthLong;  // less body than announced, and the connection stays open
    lengthLong.bytes = "HTTP/1.1 200 Long\r\nContent-Length: 100000\r\n\r\nonly this";
    lengthLong.holdOpen = milliseconds(20000);
    server.route("/length-long", lengthLong);
    server.route("/loop", httpReply("302 Found", "Location: /loop\r\n", ""));

    // Another scheme would connect here: nothing may.
    test::ScriptedServer trap;
    const std::string trapHost = "127.0.0.1:" + std::to_string(trap.port());
    test::TempDir files;
    test::writeFile(files.path() / "secret.txt", "secret");
    const std::vector<std::pair<std::string, std::string>> schemes = {
        {"file", "file://" + (files.path() / "secret.txt").string()},
        {"ftp", "ftp://" + trapHost + "/x"},
        {"dict", "dict://" + trapHost + "/d:x"},
        {"gopher", "gopher://" + trapHost + "/x"},
    };
    for (const auto& [scheme, target] : schemes) {
        server.route("/to-" + scheme, httpReply("302 Found", "Location: " + target + "\r\n", ""));
    }

    const std::vector<Case> cases = {
        {"100,000 header lines", base + "/many-lines", t.err712, seconds(10)},
        {"a 10 MB header line", base + "/long-line", t.err712, seconds(10)},
        {"garbage status line", base + "/garbage", t.err712, seconds(5)},
        {"HTTP/0.9 reply", base + "/http09", t.err712, seconds(5)},
        {"Content-Length short", base + "/length-short", "200 Short", seconds(5)},
        {"Content-Length long", base + "/length-long", "200 Long", seconds(5)},
        {"redirect loop", base + "/loop", "302 Found", seconds(5)},
        {"redirect to file:", base + "/to-file", t.err712, seconds(5)},
        {"redirect to ftp:", base + "/to-ftp", t.err712, seconds(5)},
        {"redirect to dict:", base + "/to-dict", t.err712, seconds(5)},
        {"redirect to gopher:", base + "/to-gopher", t.err712, seconds(5)},
        {"self-signed certificate", NginxServer::instance().untrustedBaseUrl() + "/", t.err711, seconds(5)},
        {"expired certificate", NginxServer::instance().expiredBaseUrl() + "/", t.err711, seconds(5)},
        {"certificate of another host",
         "https://wrong.test:" + std::to_string(NginxServer::instance().httpsPort()) + "/", t.err711,
         seconds(5)},
    };
    runCases(cases, 2);
    EXPECT_EQ(trap.connectionCount(), 0);
    int loopRequests = 0;
    for (const std::string& request : server.requests()) loopRequests += request.starts_with("GET /loop ");
    EXPECT_LE(loopRequests, 11);
}

TEST_F(HostileServers, CompressedBodyIsKeptAsItCame) {
    // 100 MB of zeros in some 100 KB of gzip: taken as those bytes, never inflated.
    test::TempDir dir;
    const std::string bomb = (dir.path() / "bomb.gz").string();
    ASSERT_TRUE(test::runCommand({"sh", "-c", "head -c 104857600 /dev/zero | gzip -9"}, bomb));
    const std::string gzip = test::readFile(bomb);
    ASSERT_LT(gzip.size(), std::size_t{1} << 20);
    server.route("/gzip", httpReply("200 OK", "Content-Encoding: gzip\r\n", gzip));
    FetchRequest request;
    request.url = server.baseUrl() + "/gzip";
    request.timeoutSeconds = 2;
    const FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.body.size(), gzip.size());
}

// Enabled once the fetch has a whole-fetch time limit and a body size limit that a test can lower.
TEST_F(HostileServers, DISABLED_EndlessRepliesEndAtTheFetchLimits) {
    ScriptedReply endlessBody;
    endlessBody.bytes = "HTTP/1.1 200 OK\r\n\r\n";
    endlessBody.repeatForever = std::string(64 << 10, 'x');
    ScriptedReply endlessChunks;
    endlessChunks.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    endlessChunks.repeatForever = "10000\r\n" + std::string(64 << 10, 'x') + "\r\n";
    ScriptedReply trickle;  // a byte every second, head and body, for ever
    trickle.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    trickle.repeatForever = "x";
    trickle.pauseBetweenBytes = milliseconds(1000);
    server.route("/endless-body", endlessBody);
    server.route("/endless-chunks", endlessChunks);
    server.route("/trickle", trickle);
    const HttpTexts& t = httpTexts();
    const std::string base = server.baseUrl();
    runCases({{"endless body", base + "/endless-body", t.err713, seconds(10)},
              {"endless chunks", base + "/endless-chunks", t.err713, seconds(10)},
              {"a byte every second", base + "/trickle", t.err712, seconds(10)}},
             2);
}

}  // namespace
}  // namespace qv
