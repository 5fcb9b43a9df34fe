// The engine's steps over a recording platform: which calls it makes, in which order, and what
// the result holds after each failing step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "web/fetch.h"
#include "web/http_platform.h"
#include "web/http_texts.h"
#include "web/http_url.h"

namespace qv {
namespace {

// The handle the fake hands out; kind records which open call made it, so closeHandle can log
// which of the three handles was closed.
struct FakeHandle final : HttpHandle {
    explicit FakeHandle(std::string kind) : kind(std::move(kind)) {}
    std::string kind;
};

// Answers every step as told and writes down what it was asked.
class FakePlatform final : public HttpPlatform {
public:
    // step() fails only the call whose name equals this; with the default empty string no step
    // name matches, so every step succeeds.
    std::string failAt;  // name of the step that fails
    // The lowercase set-cookie line is deliberate: the happy-path test expects it back as
    // "Set-Cookie" in responseHeaders and its value "s=9" in newCookies.
    std::string rawHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nset-cookie: s=9; path=/\r\n\r\n";
    std::vector<std::string> bodyPieces{"<p>page</p>"};
    // When true, queryDataAvailable keeps reporting 4 bytes after the pieces run out while
    // readData returns false, so the engine meets a failing read instead of the end of the body.
    bool breakAfterPieces = false;

    // Step names in call order; queryDataAvailable and readData never call step(), so reading the
    // body leaves no trace here and cannot be made to fail through failAt.
    std::vector<std::string> calls;
    // Kinds of closed handles in close order, with "null" for a null handle; tests use it to see
    // that the engine closes all three slots even when some were never opened.
    std::vector<std::string> closed;
    ProxyAccess access = ProxyAccess::Direct;
    std::string proxyName;
    std::string host;
    int port = 0;
    std::string verb;
    std::string objectName;
    bool secure = false;
    RequestTimeouts timeouts;
    std::vector<std::string> credentials;  // "server:user:pass"
    std::vector<RequestFeature> features;
    std::string headerBlock;
    std::string sentData;

    bool checkPlatform() override { return step("check"); }
    std::optional<UrlParts> crackUrl(std::string_view url) override {
        if (!step("crack")) return std::nullopt;
        return crackHttpUrl(url);
    }
    HttpHandle* openSession(ProxyAccess a, std::string_view name) override {
        access = a;
        proxyName = name;
        // A new FakeHandle on success, nullptr on failure; the engine owns it until it hands it
        // back to closeHandle, which deletes it.
        return step("session") ? new FakeHandle("session") : nullptr;
    }
    HttpHandle* connect(HttpHandle*, std::string_view h, int p) override {
        host = h;
        port = p;
        return step("connect") ? new FakeHandle("connection") : nullptr;
    }
    HttpHandle* openRequest(HttpHandle*, std::string_view v, std::string_view object, bool s) override {
        verb = v;
        objectName = object;
        secure = s;
        return step("request") ? new FakeHandle("request") : nullptr;
    }
    bool setTimeouts(HttpHandle*, const RequestTimeouts& t) override {
        timeouts = t;
        return step("timeouts");
    }
    bool setCredentials(HttpHandle*, AuthTarget target, std::string_view user,
                        std::string_view pass) override {
        // The credentials are recorded before step() runs, so a failing call is still logged.
        credentials.push_back((target == AuthTarget::Server ? "server:" : "proxy:") + std::string(user) +
                              ":" + std::string(pass));
        return step(target == AuthTarget::Server ? "serverCredentials" : "proxyCredentials");
    }
    bool setFeature(HttpHandle*, RequestFeature feature) override {
        features.push_back(feature);
        // Any feature other than DisableCookies is counted as the "redirects" step.
        return step(feature == RequestFeature::DisableCookies ? "cookies" : "redirects");
    }
    bool addRequestHeaders(HttpHandle*, std::string_view block) override {
        headerBlock = block;
        return step("headers");
    }
    bool sendRequest(HttpHandle*, std::string_view data) override {
        sentData = data;
        return step("send");
    }
    bool receiveResponse(HttpHandle*) override { return step("receive"); }
    std::optional<std::size_t> queryDataAvailable(HttpHandle*) override {
        // One piece per read: the next piece's size, then 0 once all pieces are used, which the
        // engine takes as the end of the body.
        if (m_piece < bodyPieces.size()) return bodyPieces[m_piece].size();
        if (breakAfterPieces) return 4;
        return 0;
    }
    bool readData(HttpHandle*, std::size_t size, std::string& body, std::size_t& read) override {
        // read is zeroed first, so a failing call reports nothing read; each successful call
        // consumes one whole piece, cut to size.
        read = 0;
        if (m_piece >= bodyPieces.size()) return false;
        const std::string& piece = bodyPieces[m_piece++];
        read = std::min(size, piece.size());
        body.append(piece, 0, read);
        return true;
    }
    std::optional<std::string> queryRawHeaders(HttpHandle*) override {
        if (!step("rawHeaders")) return std::nullopt;
        return rawHeaders;
    }
    void closeHandle(HttpHandle* handle) override {
        // dynamic_cast of a null pointer gives null, so a null handle is logged as "null", and
        // deleting it does nothing.
        auto* fake = dynamic_cast<FakeHandle*>(handle);
        closed.push_back(fake == nullptr ? "null" : fake->kind);
        delete handle;
    }

private:
    // The step is recorded even when it fails, which is why calls.back() names the failing step.
    bool step(const std::string& name) {
        calls.push_back(name);
        return name != failAt;
    }
    std::size_t m_piece = 0;
};

FetchRequest requestFor(const std::string& url) {
    FetchRequest request;
    request.url = url;
    return request;
}

// Every failure leaves the result empty except for the status and the cookie text. Handles are
// always closed request, connection, session, and a slot never opened closes as "null": when
// connect fails, the log is null, null, session. A failure in check or crack closes nothing. Both
// credential steps share err707.
TEST(FetchEngine, EachFailingStepLeavesOnlyItsStatus) {
    const HttpTexts& t = httpTexts();
    struct Case {
        const char* name;
        std::string failAt;
        std::string want;
        std::vector<std::string> wantClosed;
    };
    const std::vector<Case> cases = {
        {"check", "check", t.err700, {}},
        {"crack", "crack", t.err701, {}},
        {"session", "session", t.err702, {"null", "null", "null"}},
        {"connect", "connect", t.err703, {"null", "null", "session"}},
        {"request", "request", t.err704, {"null", "connection", "session"}},
        {"timeouts", "timeouts", t.err705, {"request", "connection", "session"}},
        {"server credentials", "serverCredentials", t.err707, {"request", "connection", "session"}},
        {"proxy credentials", "proxyCredentials", t.err707, {"request", "connection", "session"}},
        {"cookie option", "cookies", t.err708, {"request", "connection", "session"}},
        {"redirect option", "redirects", t.err709, {"request", "connection", "session"}},
        {"headers", "headers", t.err710, {"request", "connection", "session"}},
        {"send", "send", t.err711, {"request", "connection", "session"}},
        {"receive", "receive", t.err712, {"request", "connection", "session"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        platform.failAt = c.failAt;
        // Every optional field is set so that every step is reached: credentials are only set when
        // both name and password are given, and the redirect option only when noRedirects is true.
        FetchRequest request = requestFor("http://example.com/a");
        request.userName = "u";
        request.password = "p";
        request.proxy = "127.0.0.1:3128";
        request.proxyUserName = "pu";
        request.proxyPassword = "pp";
        request.noRedirects = true;
        request.cookieText = "a=1";
        const FetchResult result = fetchPage(platform, request);
        EXPECT_EQ(result.status, c.want);
        EXPECT_EQ(result.text, "");
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.responseHeaders, "");
        EXPECT_EQ(result.newCookies, "");
        EXPECT_EQ(result.location, "");
        // On failure the cookie text comes back exactly as given, with nothing received merged
        // into it.
        EXPECT_EQ(result.cookieText, std::optional<std::string>("a=1"));
        EXPECT_EQ(platform.closed, c.wantClosed);
        // This relies on step() logging the failing call before it returns false.
        EXPECT_EQ(platform.calls.back(), c.failAt) << "no step runs after the failing one";
    }
}

// With no credentials in the request, neither credential step appears; "redirects" appears because
// noRedirects is set, and "cookies" appears because the cookie option is always set.
TEST(FetchEngine, StepsRunInOrderAndFillEveryField) {
    FakePlatform platform;
    // Port, TLS and object name all come from this address: 8443, secure because of https, and the
    // path with its query, "/p/q?x=1".
    FetchRequest request = requestFor("https://example.com:8443/p/q?x=1");
    request.cookieText = "a=1; s=1";
    request.noRedirects = true;
    const FetchResult result = fetchPage(platform, request);
    const std::vector<std::string> wantCalls = {"check",   "crack",    "session", "connect",
                                                "request", "timeouts", "cookies", "redirects",
                                                "headers", "send",     "receive", "rawHeaders"};
    EXPECT_EQ(platform.calls, wantCalls);
    EXPECT_EQ(platform.closed, (std::vector<std::string>{"request", "connection", "session"}));
    EXPECT_EQ(platform.host, "example.com");
    EXPECT_EQ(platform.port, 8443);
    EXPECT_TRUE(platform.secure);
    EXPECT_EQ(platform.objectName, "/p/q?x=1");
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.body, "<p>page</p>");
    EXPECT_EQ(result.text, "<p>page</p>");
    // The header name arrives as "set-cookie" and is returned as "Set-Cookie", with the rest of
    // the block unchanged.
    EXPECT_EQ(result.responseHeaders,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: s=9; path=/\r\n\r\n");
    EXPECT_EQ(result.newCookies, "s=9");
    // Merging "a=1; s=1" with the received s=9: the old s is replaced, a keeps its place, the
    // spaces are dropped and each entry ends in ";", giving "a=1;s=9;".
    EXPECT_EQ(result.cookieText, std::optional<std::string>("a=1;s=9;"));
    EXPECT_EQ(result.location, "");
}

TEST(FetchEngine, RequestSettingsFollowTheInputs) {
    struct Case {
        const char* name;
        FetchRequest request;
        std::string verb;
        int timeoutMs;
        std::vector<std::string> credentials;
        ProxyAccess access;
        std::string proxyName;
    };
    // Builds a request for a fixed http address, then applies the case's edit to it.
    auto make = [](auto&& edit) {
        FetchRequest r = requestFor("http://example.com/");
        edit(r);
        return r;
    };
    // The cases pin down how inputs map to settings. Method 1, 2 and 3 give POST, HEAD and PUT,
    // and any other value gives GET. Timeout seconds are multiplied by 1000, and an unset or
    // negative value means 30000 ms. Credentials are set only when both parts are given. Any proxy
    // switches access to Named; for an http address the proxy name gets an "http=" prefix, and for
    // https it is passed as given.
    const std::vector<Case> cases = {
        {"defaults", make([](FetchRequest&) {}), "GET", 30000, {}, ProxyAccess::Direct, ""},
        {"method 1", make([](FetchRequest& r) { r.method = 1; }), "POST", 30000, {}, ProxyAccess::Direct, ""},
        {"method 2", make([](FetchRequest& r) { r.method = 2; }), "HEAD", 30000, {}, ProxyAccess::Direct, ""},
        {"method 3", make([](FetchRequest& r) { r.method = 3; }), "PUT", 30000, {}, ProxyAccess::Direct, ""},
        {"method 7", make([](FetchRequest& r) { r.method = 7; }), "GET", 30000, {}, ProxyAccess::Direct, ""},
        {"method -1",
         make([](FetchRequest& r) { r.method = -1; }),
         "GET",
         30000,
         {},
         ProxyAccess::Direct,
         ""},
        {"timeout 5",
         make([](FetchRequest& r) { r.timeoutSeconds = 5; }),
         "GET",
         5000,
         {},
         ProxyAccess::Direct,
         ""},
        {"timeout -3",
         make([](FetchRequest& r) { r.timeoutSeconds = -3; }),
         "GET",
         30000,
         {},
         ProxyAccess::Direct,
         ""},
        {"user only",
         make([](FetchRequest& r) { r.userName = "u"; }),
         "GET",
         30000,
         {},
         ProxyAccess::Direct,
         ""},
        {"password only",
         make([](FetchRequest& r) { r.password = "p"; }),
         "GET",
         30000,
         {},
         ProxyAccess::Direct,
         ""},
        {"both",
         make([](FetchRequest& r) { r.userName = "u", r.password = "p"; }),
         "GET",
         30000,
         {"server:u:p"},
         ProxyAccess::Direct,
         ""},
        {"proxy user only",
         make([](FetchRequest& r) { r.proxy = "h:1", r.proxyUserName = "pu"; }),
         "GET",
         30000,
         {},
         ProxyAccess::Named,
         "http=h:1"},
        {"proxy both",
         make([](FetchRequest& r) { r.proxy = "h:1", r.proxyUserName = "pu", r.proxyPassword = "pp"; }),
         "GET",
         30000,
         {"proxy:pu:pp"},
         ProxyAccess::Named,
         "http=h:1"},
        {"https proxy unchanged",
         make([](FetchRequest& r) { r.url = "https://e.com/", r.proxy = "h:1"; }),
         "GET",
         30000,
         {},
         ProxyAccess::Named,
         "h:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        const FetchResult result = fetchPage(platform, c.request);
        EXPECT_EQ(result.status, "200 OK");
        EXPECT_EQ(platform.verb, c.verb);
        // The one timeout value is applied to all four phases.
        EXPECT_EQ(platform.timeouts.resolveMs, c.timeoutMs);
        EXPECT_EQ(platform.timeouts.connectMs, c.timeoutMs);
        EXPECT_EQ(platform.timeouts.sendMs, c.timeoutMs);
        EXPECT_EQ(platform.timeouts.receiveMs, c.timeoutMs);
        EXPECT_EQ(platform.credentials, c.credentials);
        EXPECT_EQ(platform.access, c.access);
        EXPECT_EQ(platform.proxyName, c.proxyName);
    }
}

// An absent cookie text stays absent and sends no Cookie line. An empty one also sends no line,
// but it comes back holding the received cookies ("s=9;"). A given one is sent and merged.
TEST(FetchEngine, CookieTextGivenOrAbsent) {
    struct Case {
        const char* name;
        std::optional<std::string> cookieText;
        bool wantCookieLine;
        std::optional<std::string> wantCookieText;
        std::string wantNewCookies;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, std::nullopt, "s=9"},
        {"empty but given", std::string(), false, std::string("s=9;"), "s=9"},
        {"given", std::string("a=1"), true, std::string("a=1;s=9;"), "s=9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        FetchRequest request = requestFor("http://example.com/");
        request.cookieText = c.cookieText;
        const FetchResult result = fetchPage(platform, request);
        // Only the presence of a "Cookie: " line in the header block is checked, not its value.
        EXPECT_EQ(platform.headerBlock.find("Cookie: ") != std::string::npos, c.wantCookieLine);
        EXPECT_EQ(result.cookieText, c.wantCookieText);
        EXPECT_EQ(result.newCookies, c.wantNewCookies);
        // The platform keeps no cookies of its own either way.
        EXPECT_EQ(platform.features, std::vector<RequestFeature>{RequestFeature::DisableCookies});
    }
}

// Two pieces read ("<p>par" then "tial"), then a read fails. Because the header query still
// succeeds, the status comes from the headers and the 10 bytes already read are kept.
TEST(FetchEngine, ReadFailureKeepsWhatWasReadWhenHeadersFollow) {
    FakePlatform platform;
    platform.bodyPieces = {"<p>par", "tial"};
    platform.breakAfterPieces = true;
    const FetchResult result = fetchPage(platform, requestFor("http://example.com/"));
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.body, "<p>partial");
    EXPECT_EQ(result.text, "<p>partial");
}

// A broken read followed by a failing header query: the status is err713 and the partial body is
// thrown away; the cookie text is returned as given.
TEST(FetchEngine, ReadFailureWithoutHeadersLeavesOnly713) {
    FakePlatform platform;
    platform.bodyPieces = {"<p>par"};
    platform.breakAfterPieces = true;
    platform.failAt = "rawHeaders";
    FetchRequest request = requestFor("http://example.com/");
    request.cookieText = "a=1";
    const FetchResult result = fetchPage(platform, request);
    EXPECT_EQ(result.status, httpTexts().err713);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.cookieText, std::optional<std::string>("a=1"));
}

// The body reads fully but the header query fails: no error text is set, so the status stays empty
// and the body and text are cleared too.
TEST(FetchEngine, FailedHeaderQueryAfterGoodReadLeavesStatusEmpty) {
    FakePlatform platform;
    platform.failAt = "rawHeaders";
    const FetchResult result = fetchPage(platform, requestFor("http://example.com/"));
    EXPECT_EQ(result.status, "");
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.body, "");
}

// None of these passes the platform's address parser: no scheme, an ftp scheme, an empty host,
// port 0, port 65536, a non-digit port, a space in the host. crackUrl is the only step that fails
// here, so err701 comes from parsing, and no handle is open yet to close.
TEST(FetchEngine, AddressesThePlatformCannotParseGive701) {
    for (const char* url : {"", "a.com/x", "ftp://x/y", "https://", "http://a.com:0/", "http://a.com:65536/",
                            "http://a.com:8x/", "http://:80/", "http://a b.com/"}) {
        SCOPED_TRACE(url);
        FakePlatform platform;
        const FetchResult result = fetchPage(platform, requestFor(url));
        EXPECT_EQ(result.status, httpTexts().err701);
        EXPECT_EQ(result.text, "");
        EXPECT_TRUE(platform.closed.empty());
    }
}

TEST(FetchEngine, AddressIsHandedOverAsUtf8) {
    FakePlatform platform;
    // The address arrives in GBK and reaches the platform in UTF-8; the space in the path is
    // passed on as it is.
    fetchPage(platform, requestFor(utf8ToGbk("http://例子.com/路径 1?q=值")));
    EXPECT_EQ(platform.host, "例子.com");
    EXPECT_EQ(platform.objectName, "/路径 1?q=值");
}

// The charset in a lowercase content-type header is enough: text is converted from UTF-8 to GBK,
// while body keeps the bytes as received.
TEST(FetchEngine, ContentTypeCharsetDecodesAPageWithoutMeta) {
    FakePlatform platform;
    platform.rawHeaders = "HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\n\r\n";
    platform.bodyPieces = {"<p>中文</p>"};
    const FetchResult result = fetchPage(platform, requestFor("http://example.com/"));
    EXPECT_EQ(result.text, utf8ToGbk("<p>中文</p>"));
    EXPECT_EQ(result.body, "<p>中文</p>");
}

}  // namespace
}  // namespace qv
