// fetchPage over libcurl against a scripted server: exact response bytes in, exact request bytes
// out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scripted_server.h"
#include "text/codepage.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"
#include "web/http_texts.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using test::httpReply;
using test::ScriptedReply;

// Fixture around one scripted server. Each test routes paths to raw replies, then inspects both
// the FetchResult and the exact bytes the server received.
class FetchWire : public ::testing::Test {
protected:
    // One fetch over a libcurl platform of its own, as the program makes them.
    static FetchResult fetch(const FetchRequest& request, const std::atomic<bool>* abort = nullptr) {
        CurlHttpPlatform::Options options;
        options.abort = abort;
        CurlHttpPlatform platform(std::move(options));
        return fetchPage(platform, request);
    }
    FetchRequest get(const std::string& path) {
        FetchRequest request;
        request.url = server.baseUrl() + path;
        return request;
    }
    // The header lines of the last request, without the request line.
    std::vector<std::string> sentHeaderLines() {
        const std::string request = server.lastRequest();
        std::vector<std::string> lines;
        // Skipping past the first CR LF drops the request line. The loop stops at the empty line
        // that closes the head, so a POST body is never split into lines.
        std::size_t pos = request.find("\r\n") + 2;
        while (true) {
            const std::size_t end = request.find("\r\n", pos);
            if (end == std::string::npos || end == pos) break;
            lines.push_back(request.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }
    static int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        // rfind with position 0 can only match at the start, so this counts the lines that begin
        // with prefix.
        for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    test::ScriptedServer server;
};

// The status keeps the server's own reason phrase, and cookie lines in any letter case are joined
// with "; ". With noRedirects set, the 302 comes back with its own body and Location instead of
// the target's.
TEST_F(FetchWire, ResponsesComeBackAsTheServerWroteThem) {
    server.route("/odd",
                 httpReply("203 Quite Fine Indeed", "set-cookie: a=1; path=/\r\nSET-COOKIE: b=2\r\n", "odd"));
    server.route("/missing", httpReply("404 Nowhere To Be Found", "", "<p>gone</p>"));
    server.route("/moved", httpReply("302 Look Elsewhere", "location: /target\r\n", "moved body"));
    server.route("/target", httpReply("200 OK", "", "target body"));
    struct Case {
        const char* name;
        std::string path;
        bool noRedirects;
        std::string status;
        std::string text;
        std::string newCookies;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"odd reason phrase and small-letter cookies", "/odd", false, "203 Quite Fine Indeed", "odd",
         "a=1; b=2", ""},
        {"404 with body", "/missing", false, "404 Nowhere To Be Found", "<p>gone</p>", "", ""},
        {"302 not followed", "/moved", true, "302 Look Elsewhere", "moved body", "", "/target"},
        {"302 followed", "/moved", false, "200 OK", "target body", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request = get(c.path);
        request.noRedirects = c.noRedirects;
        const FetchResult result = fetch(request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.body, c.text);
        EXPECT_EQ(result.newCookies, c.newCookies);
        EXPECT_EQ(result.location, c.location);
        // The header block is returned whole, from the status line through the blank line that
        // ends it.
        EXPECT_TRUE(result.responseHeaders.starts_with("HTTP/1.1 " + c.status + "\r\n"));
        EXPECT_TRUE(result.responseHeaders.ends_with("\r\n\r\n"));
    }
}

// After a followed redirect only the last response's head survives, so the cookie set by the 302
// appears neither in the block nor in newCookies. The Content-Length line is the 6 bytes of
// "target".
TEST_F(FetchWire, FollowedRedirectKeepsOnlyTheFinalHeaders) {
    server.route("/moved", httpReply("302 Found", "Location: /target\r\nSet-Cookie: r=1\r\n", "x"));
    server.route("/target", httpReply("200 OK", "X-Final: yes\r\n", "target"));
    const FetchResult result = fetch(get("/moved"));
    EXPECT_EQ(result.responseHeaders, "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 6\r\n\r\n");
    EXPECT_EQ(result.newCookies, "");
}

// A Set-Cookie sent as a chunk trailer, after the final 0 chunk, is neither part of
// responseHeaders nor counted as a new cookie.
TEST_F(FetchWire, ChunkTrailersStayOutOfTheHeaderBlock) {
    ScriptedReply reply;
    reply.bytes =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4\r\nbody\r\n0\r\nSet-Cookie: t=1\r\n\r\n";
    server.route("/trailer", reply);
    const FetchResult result = fetch(get("/trailer"));
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.text, "body");
    EXPECT_EQ(result.responseHeaders, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(result.newCookies, "");
}

// A small-letter set-cookie is rewritten as Set-Cookie in the returned block. The new sid is
// merged into the sent cookie text: "old=1; sid=x" plus sid=abc becomes "old=1;sid=abc;", each
// pair ending in a semicolon with no space.
TEST_F(FetchWire, SetCookieIsNormalisedInTheHeaderBlock) {
    server.route("/c", httpReply("200 OK", "set-cookie: sid=abc; HttpOnly\r\n", ""));
    FetchRequest request = get("/c");
    request.cookieText = "old=1; sid=x";
    const FetchResult result = fetch(request);
    EXPECT_NE(result.responseHeaders.find("\r\nSet-Cookie: sid=abc; HttpOnly\r\n"), std::string::npos);
    EXPECT_EQ(result.cookieText, std::optional<std::string>("old=1;sid=abc;"));
}

// The server promises 1000 bytes, sends only 12, then stops. The fetch still reports the status
// and the partial body instead of an error.
TEST_F(FetchWire, BodyCutShortKeepsWhatCameAndTheStatusText) {
    ScriptedReply reply;
    reply.bytes = "HTTP/1.1 200 Fine So Far\r\nContent-Length: 1000\r\n\r\n<p>only part";
    server.route("/cut", reply);
    const FetchResult result = fetch(get("/cut"));
    EXPECT_EQ(result.status, "200 Fine So Far");
    EXPECT_EQ(result.body, "<p>only part");
    EXPECT_EQ(result.text, "<p>only part");
}

// Each failure reports only a status: text and headers stay empty, and the cookie text comes back
// exactly as sent. With a 1 s limit every case must finish well under 5 s, so the 20 s silence has
// to be cut short by the limit.
TEST_F(FetchWire, NoCompleteResponseIs712AndNoConnectionIs711) {
    const HttpTexts& t = httpTexts();
    ScriptedReply closes;  // reads the request, answers nothing
    ScriptedReply notHttp;
    notHttp.bytes = "SSH-2.0-OpenSSH_9.2\r\n";
    ScriptedReply headEndsEarly;
    headEndsEarly.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n";
    ScriptedReply silent;
    silent.silenceBefore = milliseconds(20000);
    server.route("/closes", closes);
    server.route("/nothttp", notHttp);
    server.route("/early", headEndsEarly);
    server.route("/silent", silent);
    server.route("/to-closes", httpReply("302 Found", "Location: /closes\r\n", "moved"));
    server.route("/to-silent", httpReply("302 Found", "Location: /silent\r\n", "moved"));
    struct Case {
        const char* name;
        std::string url;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"server closes", server.baseUrl() + "/closes", t.err712},
        {"not HTTP", server.baseUrl() + "/nothttp", t.err712},
        {"header block never ends", server.baseUrl() + "/early", t.err712},
        {"silent past the limit", server.baseUrl() + "/silent", t.err712},
        {"redirect target closes", server.baseUrl() + "/to-closes", t.err712},
        {"redirect target silent", server.baseUrl() + "/to-silent", t.err712},
        {"nobody listens", "http://127.0.0.1:1/", t.err711},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = c.url;
        request.timeoutSeconds = 1;
        request.cookieText = "k=v";
        const auto started = std::chrono::steady_clock::now();
        const FetchResult result = fetch(request);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.responseHeaders, "");
        EXPECT_EQ(result.cookieText, std::optional<std::string>("k=v"));
    }
}

TEST_F(FetchWire, TheTimeLimitBoundsEachWaitNotTheWholeTransfer) {
    // One byte every 60 ms, head and body: nearly 3 s in all, never a 1 s silence.
    const std::string bytes = "HTTP/1.1 200 Slowly\r\nContent-Length: 6\r\n\r\nabcdef";
    // The 48 bytes at 60 ms each take about 2.9 s, well past the 1 s limit, yet no single gap is
    // longer than 60 ms, so the fetch must succeed.
    server.route("/slow", ScriptedReply{bytes, milliseconds(0), milliseconds(0), milliseconds(60)});
    FetchRequest request = get("/slow");
    request.timeoutSeconds = 1;
    const FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 Slowly");
    EXPECT_EQ(result.text, "abcdef");
}

// fetchPage sets the request head itself. Each default header appears once, no Expect line and
// nothing naming curl is sent, and the caller's text is cleaned first. Method 1 sends a POST whose
// body is the request data, with Content-Length 7 for "a=1&b=2".
TEST_F(FetchWire, RequestHeadersAreOursAlone) {
    server.route("/h", httpReply("200 OK", "", "ok"));
    FetchRequest request = get("/h");
    request.method = 1;
    request.requestData = "a=1&b=2";
    request.cookieText = "sid=1\n";  // a cookie file that ends with a line break
    // The caller's headers contain an empty line and a bare CR inside a value. The checks below
    // expect the empty line to be dropped, the CR removed so "t\rwo" arrives as "two", and the
    // empty-valued X-Empty still sent.
    request.extraHeaders = "X-One: 1\r\n\r\nX-Two: t\rwo\r\nX-Empty:";
    const FetchResult result = fetch(request);
    ASSERT_EQ(result.status, "200 OK");
    const std::string wire = server.lastRequest();
    EXPECT_TRUE(wire.starts_with("POST /h HTTP/1.1\r\n"));
    EXPECT_TRUE(wire.ends_with("\r\n\r\na=1&b=2"));
    const std::vector<std::string> lines = sentHeaderLines();
    EXPECT_EQ(countPrefix(lines, "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0;"), 1);
    EXPECT_EQ(countPrefix(lines, "Accept: text/html, application/xhtml+xml, */*"), 1);
    EXPECT_EQ(countPrefix(lines, "Accept:"), 1);
    EXPECT_EQ(countPrefix(lines, "Accept-Encoding: gbk, GB2312"), 1);
    EXPECT_EQ(countPrefix(lines, "Content-Type: application/x-www-form-urlencoded"), 1);
    EXPECT_EQ(countPrefix(lines, "Content-Type:"), 1);
    EXPECT_EQ(countPrefix(lines, "Cache-Control: no-cache"), 1);
    EXPECT_EQ(countPrefix(lines, "Expect:"), 0);
    // The trailing line break of the cookie text is stripped before it becomes the Cookie header.
    EXPECT_EQ(countPrefix(lines, "Cookie: sid=1"), 1);
    EXPECT_EQ(countPrefix(lines, "X-One: 1"), 1);
    EXPECT_EQ(countPrefix(lines, "X-Two: two"), 1);
    EXPECT_EQ(countPrefix(lines, "X-Empty:"), 1);
    EXPECT_EQ(countPrefix(lines, "Content-Length: 7"), 1);
    // No header line may carry a stray CR or LF, since either would split the line into more
    // header lines.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.find("curl"), std::string::npos) << line;
    }
}

// Checks the request line built from the URL and method, plus the Authorization and Host lines.
// Here method 0 sends GET and 3 sends PUT, while out-of-range values such as 7 and -1 fall back to
// GET.
TEST_F(FetchWire, ObjectNameMethodAndCredentials) {
    server.setDefault(httpReply("200 OK", "", "body"));
    struct Case {
        const char* name;
        std::string url;
        int method;
        std::string user;
        std::string password;
        std::string requestLine;
        bool wantAuthorization;
    };
    const std::string base = server.baseUrl();
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    // A query with no path gets a leading slash. The non-ASCII path is percent-escaped byte by
    // byte, with the space as %20. Basic credentials are sent only when user and password are both
    // set, and user info inside the address sends none.
    const std::vector<Case> cases = {
        {"host only", base, 0, "", "", "GET / HTTP/1.1", false},
        {"path and query", base + "/p/q.asp?id=5&x=%41", 0, "", "", "GET /p/q.asp?id=5&x=%41 HTTP/1.1",
         false},
        {"query without path", base + "?id=5", 0, "", "", "GET /?id=5 HTTP/1.1", false},
        {"non-ASCII and space", utf8ToGbk(base + "/中 文?q=值"), 0, "", "",
         "GET /%E4%B8%AD%20%E6%96%87?q=%E5%80%BC HTTP/1.1", false},
        {"method 7", base + "/m", 7, "", "", "GET /m HTTP/1.1", false},
        {"method -1", base + "/m", -1, "", "", "GET /m HTTP/1.1", false},
        {"PUT", base + "/m", 3, "", "", "PUT /m HTTP/1.1", false},
        {"user only", base + "/a", 0, "u", "", "GET /a HTTP/1.1", false},
        {"password only", base + "/a", 0, "", "p", "GET /a HTTP/1.1", false},
        {"both", base + "/a", 0, "u", "p", "GET /a HTTP/1.1", true},
        {"user info in address", "http://u:p@" + hostPort + "/a", 0, "", "", "GET /a HTTP/1.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = c.url;
        request.method = c.method;
        request.userName = c.user;
        request.password = c.password;
        const FetchResult result = fetch(request);
        EXPECT_EQ(result.status, "200 OK");
        const std::string wire = server.lastRequest();
        EXPECT_EQ(wire.substr(0, wire.find("\r\n")), c.requestLine);
        // Authorization is checked twice, once for the exact Basic value and once for any
        // Authorization line, so a second credential header cannot slip in.
        EXPECT_EQ(countPrefix(sentHeaderLines(), "Authorization: Basic dTpw"), c.wantAuthorization ? 1 : 0);
        EXPECT_EQ(countPrefix(sentHeaderLines(), "Authorization:"), c.wantAuthorization ? 1 : 0);
        // Host carries the explicit port in every case, including the one whose address holds user
        // info.
        EXPECT_EQ(countPrefix(sentHeaderLines(), "Host: " + hostPort), 1);
    }
}

// A HEAD request yields an empty body even though the default reply has one. A 204 also yields an
// empty body and keeps its own reason phrase.
TEST_F(FetchWire, HeadAndEmptyBodies) {
    server.setDefault(httpReply("200 OK", "", "would be a body"));
    server.route("/empty", httpReply("204 Nothing Here", "", ""));
    FetchRequest head = get("/x");
    head.method = 2;
    FetchResult result = fetch(head);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.text, "");
    EXPECT_TRUE(server.lastRequest().starts_with("HEAD /x HTTP/1.1\r\n"));
    result = fetch(get("/empty"));
    EXPECT_EQ(result.status, "204 Nothing Here");
    EXPECT_EQ(result.body, "");
}

// Each call to fetch builds its own platform, and three fetches must open three connections even
// though the server offers keep-alive.
TEST_F(FetchWire, EveryFetchHasItsOwnConnection) {
    server.setDefault(httpReply("200 OK", "Connection: keep-alive\r\n", "x"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(get("/k")).status, "200 OK");
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST_F(FetchWire, InternationalHostIsSentInItsAsciiForm) {
    server.setDefault(httpReply("200 OK", "", "idn"));
    CurlHttpPlatform::Options options;
    const std::string port = std::to_string(server.port());
    options.resolve = {"xn--fsqu00a.test:" + port + ":127.0.0.1",
                       "www.xn--bcher-kva.test:" + port + ":127.0.0.1"};
    CurlHttpPlatform platform(options);
    struct Case {
        const char* name;
        std::string host;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"Chinese label", "例子.test", "xn--fsqu00a.test"},
        {"mixed label and capitals", "WWW.Bücher.test", "www.xn--bcher-kva.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = utf8ToGbk("http://" + c.host + ":" + port + "/");
        const FetchResult result = fetchPage(platform, request);
        EXPECT_EQ(result.status, "200 OK");
        EXPECT_EQ(countPrefix(sentHeaderLines(), "Host: " + c.want + ":" + port), 1);
    }
}

// An abort must end the fetch within 500 ms of the flag being raised, and the result never carries
// partial text or body. Aborting before any reply gives err712; aborting after the head has
// arrived gives err713.
TEST_F(FetchWire, AbortEndsATransferUnderWay) {
    ScriptedReply silent;
    silent.silenceBefore = milliseconds(20000);
    // One byte every 50 ms: the head is in after 2 s, the body would take 20 s more.
    ScriptedReply trickle;
    trickle.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x');
    trickle.pauseBetweenBytes = milliseconds(50);
    server.route("/silent", silent);
    server.route("/trickle", trickle);
    // An aborted fetch is a failure whatever it had read: nothing of it passes for a page.
    struct Case {
        const char* name;
        std::string path;
        milliseconds abortAfter;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"before the response", "/silent", milliseconds(300), httpTexts().err712},
        {"in the middle of the body", "/trickle", milliseconds(2500), httpTexts().err713},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> abort{false};
        // The stopper thread raises the flag while fetch blocks this thread. It is joined before
        // the iteration ends, so it never touches abort after abort goes out of scope.
        std::thread stopper([&] {
            std::this_thread::sleep_for(c.abortAfter);
            abort = true;
        });
        const auto started = std::chrono::steady_clock::now();
        const FetchResult result = fetch(get(c.path), &abort);
        const auto took = std::chrono::steady_clock::now() - started;
        stopper.join();
        EXPECT_LT(took, c.abortAfter + milliseconds(500));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.body, "");
    }
}

}  // namespace
}  // namespace qv
