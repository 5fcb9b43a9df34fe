// Fetches through tinyproxy, with and without Basic authentication at the proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/tinyproxy_server.h"
#include "web/curl_http_platform.h"
#include "web/fetch.h"

namespace qv {
namespace {

using test::NginxServer;
using test::TinyproxyServer;

// Fixture shared by the proxy tests. SetUp fails the test at once if either tinyproxy instance or
// nginx did not start, because every case below depends on them.
class FetchProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TinyproxyServer::open().started());
        ASSERT_TRUE(TinyproxyServer::withBasicAuth().started());
        ASSERT_TRUE(NginxServer::instance().started());
        // Only the HTTPS cases read this file. Plain HTTP cases are answered by the scripted
        // server's default reply.
        NginxServer::instance().putFile("proxied/page.html", "<p>through the proxy</p>");
        server.setDefault(test::httpReply("200 OK", "", "<p>scripted</p>"));
    }
    // Builds a fresh platform for each fetch and gives it the nginx CA file, so the HTTPS cases
    // can verify nginx's certificate through the tunnel.
    FetchResult fetch(const FetchRequest& request) {
        CurlHttpPlatform::Options options;
        options.caFile = NginxServer::instance().caFile();
        CurlHttpPlatform platform(options);
        return fetchPage(platform, request);
    }

    test::ScriptedServer server;
};

TEST_F(FetchProxy, HttpGoesThroughTheNamedProxy) {
    FetchRequest request;
    request.url = server.baseUrl() + "/via?x=1";
    request.proxy = TinyproxyServer::open().address();
    const FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.text, "<p>scripted</p>");
    // tinyproxy marks what it forwards.
    EXPECT_NE(server.lastRequest().find("(tinyproxy/"), std::string::npos) << server.lastRequest();
    // Even after passing through the proxy, the request the server receives starts with the
    // origin-form request line, with path and query intact.
    EXPECT_TRUE(server.lastRequest().starts_with("GET /via?x=1 HTTP/1.1\r\n"));
}

TEST_F(FetchProxy, WithoutAProxyTheRequestGoesDirect) {
    // The environment names a proxy but the request names none, and the request is expected to go
    // direct. Unsetting the variable right after the fetch, before any expectation, keeps it from
    // reaching later tests.
    setenv("http_proxy", ("http://" + TinyproxyServer::open().address()).c_str(), 1);
    FetchRequest request;
    request.url = server.baseUrl() + "/direct";
    const FetchResult result = fetch(request);
    unsetenv("http_proxy");
    EXPECT_EQ(result.status, "200 OK");
    // A missing Via line is what shows that no proxy stood between client and server.
    EXPECT_EQ(server.lastRequest().find("Via:"), std::string::npos);
}

TEST_F(FetchProxy, HttpsTunnelsThroughTheProxy) {
    FetchRequest request;
    request.url = NginxServer::instance().httpsBaseUrl() + "/proxied/page.html";
    request.proxy = TinyproxyServer::open().address();
    const FetchResult result = fetch(request);
    EXPECT_EQ(result.status, "200 OK");
    EXPECT_EQ(result.text, "<p>through the proxy</p>");
}

// Proxy credentials count only when both the user name and the password are set. With either half
// alone, the authenticating proxy answers 407, over plain HTTP and through the HTTPS tunnel alike.
TEST_F(FetchProxy, ProxyCredentialsNeedBothParts) {
    struct Case {
        const char* name;
        bool https;
        std::string user;
        std::string password;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"http, both parts", false, "proxyuser", "proxypass", "200 OK"},
        {"http, user only", false, "proxyuser", "", "407 Proxy Authentication Required"},
        {"https, both parts", true, "proxyuser", "proxypass", "200 OK"},
        {"https, password only", true, "", "proxypass", "407 Proxy Authentication Required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRequest request;
        request.url = c.https ? NginxServer::instance().httpsBaseUrl() + "/proxied/page.html"
                              : server.baseUrl() + "/auth";
        request.proxy = TinyproxyServer::withBasicAuth().address();
        request.proxyUserName = c.user;
        request.proxyPassword = c.password;
        const FetchResult result = fetch(request);
        EXPECT_EQ(result.status, c.status);
    }
}

}  // namespace
}  // namespace qv
