#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web/http_url.h"

namespace qv {
namespace {

TEST(CrackHttpUrl, SplitsHostPortSchemeAndObjectName) {
    struct Case {
        const char* name;
        const char* url;
        std::string host;
        int port;
        bool https;
        std::string objectName;
    };
    const std::vector<Case> cases = {
        {"host only", "http://a.com", "a.com", 80, false, "/"},
        {"host and slash", "http://a.com/", "a.com", 80, false, "/"},
        {"https default port", "https://a.com/x", "a.com", 443, true, "/x"},
        {"explicit port", "https://a.com:8443/x", "a.com", 8443, true, "/x"},
        {"scheme in capitals", "HTTP://a.com/x", "a.com", 80, false, "/x"},
        {"path and query", "http://a.com/p/q.html?x=1&y=2", "a.com", 80, false, "/p/q.html?x=1&y=2"},
        {"query without path", "http://a.com?x=1", "a.com", 80, false, "/?x=1"},
        {"fragment", "http://a.com/p#top", "a.com", 80, false, "/p#top"},
        {"user info skipped", "http://user:pw@a.com:81/p", "a.com", 81, false, "/p"},
        {"ipv6 literal", "http://[::1]:8080/p", "[::1]", 8080, false, "/p"},
        {"port 65535", "http://a.com:65535/", "a.com", 65535, false, "/"},
        {"non-ASCII host", "http://例子.com/", "例子.com", 80, false, "/"},
        {"empty port", "http://a.com:/p", "a.com", 80, false, "/p"},
        {"empty port, nothing after", "http://a.com:", "a.com", 80, false, "/"},
        {"empty port on https", "https://a.com:?q=1", "a.com", 443, true, "/?q=1"},
        {"empty port after ipv6 literal", "https://[::1]:/p", "[::1]", 443, true, "/p"},
        {"empty port after user info", "http://u:p@a.com:/", "a.com", 80, false, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UrlParts> parts = crackHttpUrl(c.url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->https, c.https);
        EXPECT_EQ(parts->objectName, c.objectName);
    }
}

TEST(CrackHttpUrl, RefusesWhatIsNoHttpAddress) {
    for (const char* url : {"", "a.com/x", "ftp://x/y", "https://", "http:///x", "http://:80/",
                            "http://a.com:0/", "http://a.com:65536/", "http://:/", "http://a.com:99999999/",
                            "http://a.com:-1/", "http://a b/", "http://[::1/", "mailto:a@b.com",
                            "http:/a.com/", "http://[\x1a:1]/", "http://[::1 ]/", "http://[[::1]/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(crackHttpUrl(url).has_value());
    }
}

TEST(PercentEncodeObjectName, EncodesBytesAboveAsciiBlanksAndControls) {
    struct Case {
        const char* name;
        std::string objectName;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"printable ASCII stays, reserved characters and all", "/a/b.html?x=1&y=%41#f~",
         "/a/b.html?x=1&y=%41#f~"},
        {"space and tab", "/a b\tc", "/a%20b%09c"},
        {"control bytes and DEL", std::string("/\x01\x1F\x7F\0", 5), "/%01%1F%7F%00"},
        {"UTF-8 bytes in capital hex", "/\xE4\xB8\xAD?q=\xC3\xBF", "/%E4%B8%AD?q=%C3%BF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodeObjectName(c.objectName), c.want);
    }
}

TEST(ProxyForScheme, PicksTheEntryForTheScheme) {
    struct Case {
        const char* name;
        const char* list;
        const char* scheme;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"one entry for every scheme", "p:8080", "https", "p:8080"},
        {"entry for another scheme only", "http=p:8080", "https", ""},
        {"entry for this scheme", "http=p:8080", "http", "p:8080"},
        {"scheme name without case", "HTTP=p:8080", "http", "p:8080"},
        {"named entry wins over a general one before it", "g:1;http=h:2", "http", "h:2"},
        {"first general entry when none is named", "g:1 g:2;https=s:3", "http", "g:1"},
        {"blanks and empty entries separate", " ;\thttp=h:2; ", "http", "h:2"},
        {"empty list", "", "http", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proxyForScheme(c.list, c.scheme), c.want);
    }
}

}  // namespace
}  // namespace qv
