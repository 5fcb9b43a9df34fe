/*
 * Checks two string functions against fixed tables of cases. buildRequestHeaders takes the
 * caller's extra header text and a cookie text. It returns the caller's lines, each ended by CR
 * LF, then each of six default lines the caller has not set, then a Cookie line when the caller
 * sent none. analyseResponseHeaders turns a raw response head into a ResponseHeaderInfo: status,
 * the block with Set-Cookie names normalised, the joined new cookies, the location and the content
 * type. Separate cases check that GBK bytes pass through both functions unchanged.
 */
#include "web/header_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace {

const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n";
const std::string kAcceptEncoding = "Accept-Encoding: gbk, GB2312\r\n";
const std::string kAcceptLanguage = "Accept-Language: zh-cn\r\n";
const std::string kContentType = "Content-Type: application/x-www-form-urlencoded\r\n";
const std::string kCacheControl = "Cache-Control: no-cache\r\n";
// The six defaults in the order buildRequestHeaders emits them. Several expectations below splice
// this order with one line removed.
const std::string kDefaults =
    kUserAgent + kAccept + kAcceptEncoding + kAcceptLanguage + kContentType + kCacheControl;

struct RequestCase {
    const char* name;
    std::string extra;
    std::string cookie;
    std::string want;
};

// Each default is suppressed by a probe found anywhere in the extra text, so a match inside
// another line counts. The probes differ. Small-letter user-agent suppresses its default.
// Content-Type must match its exact case but needs no space after the colon. Accept needs "Accept:
// " with the space, so Accept-Encoding alone never suppresses it.
TEST(BuildRequestHeaders, AddsTheDefaultsTheCallerDidNotSet) {
    const RequestCase cases[] = {
        {"nothing given: the six defaults in order", "", "", kDefaults},
        {"cookie appended last", "", "a=1", kDefaults + "Cookie: a=1\r\n"},
        {"small-letter user agent suppresses the default", "user-agent: Bot", "",
         "user-agent: Bot\r\n" + kAccept + kAcceptEncoding + kAcceptLanguage + kContentType + kCacheControl},
        {"small-letter content-type does not suppress the default", "content-type: text/plain", "",
         "content-type: text/plain\r\n" + kDefaults},
        {"exact Content-Type without a space suppresses it", "Content-Type:text/xml", "",
         "Content-Type:text/xml\r\n" + kUserAgent + kAccept + kAcceptEncoding + kAcceptLanguage +
             kCacheControl},
        {"Accept-Encoding alone still gets Accept", "Accept-Encoding: identity", "",
         "Accept-Encoding: identity\r\n" + kUserAgent + kAccept + kAcceptLanguage + kContentType +
             kCacheControl},
        {"Accept without a space is no Accept", "Accept:text/plain", "", "Accept:text/plain\r\n" + kDefaults},
        {"probe found inside another line", "X-Note: see Cache-Control: here", "",
         "X-Note: see Cache-Control: here\r\n" + kUserAgent + kAccept + kAcceptEncoding + kAcceptLanguage +
             kContentType},
        {"cookie header of the caller wins, any case", "COOKIE: x=9", "a=1", "COOKIE: x=9\r\n" + kDefaults},
        {"cookie probe inside another header", "X-Set-Cookie: y", "a=1", "X-Set-Cookie: y\r\n" + kDefaults},
        {"all set: the extra lines alone",
         "User-Agent: u\r\nAccept: a\r\nAccept-Encoding: e\r\n"
         "Accept-Language: l\r\nContent-Type: t\r\nCache-Control: c",
         "",
         "User-Agent: u\r\nAccept: a\r\nAccept-Encoding: e\r\nAccept-Language: l\r\nContent-Type: "
         "t\r\nCache-Control: c\r\n"},
    };
    // A Cookie line in the caller's text, in any case and even inside X-Set-Cookie, keeps the
    // cookie argument from being appended.
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::buildRequestHeaders(c.extra, c.cookie), c.want);
    }
}

// GBK cookie bytes are copied into the Cookie line exactly as given.
TEST(BuildRequestHeaders, GbkCookieTextPassesThrough) {
    const std::string cookie = qv::utf8ToGbk("名=值");
    EXPECT_EQ(qv::buildRequestHeaders("", cookie), kDefaults + "Cookie: " + cookie + "\r\n");
}

struct ResponseCase {
    const char* name;
    std::string block;
    // Expected fields are listed in the order status, responseHeaders, newCookies, location,
    // contentType, matching the checks below.
    qv::ResponseHeaderInfo want;
};

// Status is the first line after its first nine bytes, so a block starting "Content-Type: x/y"
// yields "ype: x/y". A line with no CR LF, or one shorter than ten bytes, gives an empty status.
// Set-Cookie lines in any case are renamed in the block. Their values are cut at the first
// semicolon, trimmed, and joined with "; " in line order, keeping duplicates. A Set-Cookie2 line
// adds an empty part.
TEST(AnalyseResponseHeaders, DrawsStatusCookiesLocationAndContentType) {
    const ResponseCase cases[] = {
        {"status line",
         "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", "", "", ""}},
        {"reason with spaces, HTTP/1.0",
         "HTTP/1.0 404 Not Found\r\n\r\n",
         {"404 Not Found", "HTTP/1.0 404 Not Found\r\n\r\n", "", "", ""}},
        {"no CR LF at all", "HTTP/1.1 200 OK", {"", "HTTP/1.1 200 OK", "", "", ""}},
        {"shorter than ten bytes", "HTTP/1.1\r\n", {"", "HTTP/1.1\r\n", "", "", ""}},
        {"empty", "", {"", "", "", "", ""}},
        {"small-letter set-cookie normalised, attributes dropped",
         "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\n\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\n\r\n", "a=1", "", ""}},
        {"two cookies joined in line order",
         "HTTP/1.1 200 OK\r\nSet-Cookie: b=2; path=/\r\nSET-COOKIE: a=1; HttpOnly\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie: b=2; path=/\r\nSet-Cookie: a=1; HttpOnly\r\n", "b=2; a=1",
          "", ""}},
        {"cookie without attributes is trimmed",
         "HTTP/1.1 200 OK\r\nSet-Cookie:   sid=xyz  \r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie:   sid=xyz  \r\n", "sid=xyz", "", ""}},
        {"Set-Cookie2 line adds an empty part",
         "HTTP/1.1 200 OK\r\nSet-Cookie2: c=3; Version=1\r\nSet-Cookie: d=4; path=/\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie2: c=3; Version=1\r\nSet-Cookie: d=4; path=/\r\n", "; d=4",
          "", ""}},
        {"lone Set-Cookie2 gives an empty list after the cut",
         "HTTP/1.1 200 OK\r\nSet-Cookie2: c=3; Version=1\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie2: c=3; Version=1\r\n", "", "", ""}},
        {"duplicates kept",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1;\r\nSet-Cookie: a=2;\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1;\r\nSet-Cookie: a=2;\r\n", "a=1; a=2", "", ""}},
        {"location in small letters, untrimmed",
         "HTTP/1.1 302 Found\r\nlocation:  /next \r\n\r\n",
         {"302 Found", "HTTP/1.1 302 Found\r\nlocation:  /next \r\n\r\n", "", " /next ", ""}},
        {"location without a space is not recognised",
         "HTTP/1.1 302 Found\r\nLocation:/next\r\n",
         {"302 Found", "HTTP/1.1 302 Found\r\nLocation:/next\r\n", "", "", ""}},
        {"later location wins",
         "HTTP/1.1 301 Moved\r\nLocation: /a\r\nLOCATION: /b\r\n",
         {"301 Moved", "HTTP/1.1 301 Moved\r\nLocation: /a\r\nLOCATION: /b\r\n", "", "/b", ""}},
        {"Content-Location is no location",
         "HTTP/1.1 200 OK\r\nContent-Location: /c\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nContent-Location: /c\r\n", "", "", ""}},
        {"content type in any case, leading blanks dropped, trailing kept",
         "HTTP/1.1 200 OK\r\ncontent-TYPE: \t text/html; charset=utf-8 \r\n\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\ncontent-TYPE: \t text/html; charset=utf-8 \r\n\r\n", "", "",
          "text/html; charset=utf-8 "}},
        {"first content type wins, even an empty one",
         "HTTP/1.1 200 OK\r\nContent-Type:\r\nContent-Type: a/b\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nContent-Type:\r\nContent-Type: a/b\r\n", "", "", ""}},
        {"content type on the last line without CR LF",
         "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Type: a/b",
         {"200 OK", "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Type: a/b", "", "", "a/b"}},
        {"the status line is no content type",
         "Content-Type: x/y\r\n\r\n",
         {"ype: x/y", "Content-Type: x/y\r\n\r\n", "", "", ""}},
        {"X-Content-Type is another header",
         "HTTP/1.1 200 OK\r\nX-Content-Type: a/b\r\n",
         {"200 OK", "HTTP/1.1 200 OK\r\nX-Content-Type: a/b\r\n", "", "", ""}},
    };
    // Location needs "Location: " with the space, matches in any case but not inside
    // Content-Location, keeps everything after that space untrimmed, and a later line replaces an
    // earlier one. For Content-Type the first match wins, even an empty one, and only leading
    // blanks and tabs are dropped. Only lines after the first are searched.
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::ResponseHeaderInfo got = qv::analyseResponseHeaders(c.block);
        EXPECT_EQ(got.status, c.want.status);
        EXPECT_EQ(got.responseHeaders, c.want.responseHeaders);
        EXPECT_EQ(got.newCookies, c.want.newCookies);
        EXPECT_EQ(got.location, c.want.location);
        EXPECT_EQ(got.contentType, c.want.contentType);
    }
}

// The two-byte fullWidth sequence is trimmed from both ends of a cookie value, but tabs are not,
// so "\tb=2\t" keeps both tabs once "; path=/" is cut.
TEST(AnalyseResponseHeaders, TrimsFullWidthSpacesButKeepsTabs) {
    const std::string fullWidth = "\xA1\xA1";
    const std::string block = "HTTP/1.1 200 OK\r\nSet-Cookie:" + fullWidth + "a=1" + fullWidth +
                              "\r\nSet-Cookie:\tb=2\t; path=/\r\n";
    EXPECT_EQ(qv::analyseResponseHeaders(block).newCookies, "a=1; \tb=2\t");
}

// GBK bytes in a cookie value and in a Location target come back byte for byte, and the cookie is
// still cut at its semicolon.
TEST(AnalyseResponseHeaders, GbkCookieValuesAndLocationsPassThrough) {
    const std::string value = qv::utf8ToGbk("城市=北京");
    const std::string target = qv::utf8ToGbk("/搜索?词=天气");
    const std::string block =
        "HTTP/1.1 302 Found\r\nSet-Cookie: " + value + "; path=/\r\nLocation: " + target + "\r\n";
    const qv::ResponseHeaderInfo got = qv::analyseResponseHeaders(block);
    EXPECT_EQ(got.newCookies, value);
    EXPECT_EQ(got.location, target);
}

}  // namespace
