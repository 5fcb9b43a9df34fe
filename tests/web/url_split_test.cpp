#include "web/url_split.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace {

struct Case {
    const char* name;
    std::string input;
    std::string want;
};

TEST(SplitUrl, TakesTheHostOutOfAnAddress) {
    const Case cases[] = {
        {"plain http", "http://www.example.com/path/page.html", "www.example.com"},
        {"https", "https://secure.example.com/a?b=c", "secure.example.com"},
        {"capitals, scheme too", "HTTPS://WWW.Example.COM/Index.HTM", "www.example.com"},
        {"capital http scheme", "HTTP://Example.com/", "example.com"},
        {"port dropped", "http://example.com:8080/x", "example.com"},
        {"https port dropped", "https://example.com:443", "example.com"},
        {"no slash after host", "http://example.com", "example.com"},
        {"no scheme", "example.com/page", "example.com"},
        {"no scheme with port", "example.com:81/page", "example.com"},
        {"query right after host", "http://example.com?q=1", "example.com?q=1"},
        {"user and password", "http://user:secret@example.com/", "user"},
        {"ftp scheme gives its name", "ftp://files.example.com/pub", "ftp"},
        {"inner address in a query", "example.com?to=http://inner.example.org/x", "inner.example.org"},
        {"https alone", "https://", ""},
        {"http alone", "http://", ""},
        {"empty", "", ""},
        {"only a slash", "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::splitUrl(c.input), c.want);
    }
}

TEST(SplitUrl, LowerCasesOnlyAsciiAndKeepsDoubleByteCharacters) {
    // Only A-Z fold: a trail byte in that range and full-width letters stay as they are.
    const std::string han = qv::utf8ToGbk("中文域名");
    const std::string trailA = "\x81\x41";  // a GBK character whose trail byte is 'A'
    EXPECT_EQ(qv::splitUrl("http://" + han + ".CN/x"), han + ".cn");
    EXPECT_EQ(qv::splitUrl("http://" + trailA + "B/"), trailA + "b");
    EXPECT_EQ(qv::splitUrl(qv::utf8ToGbk("http://ＡＢ.com/")), qv::utf8ToGbk("ＡＢ.com"));
}

TEST(SplitUrl, SchemeMatchesOnlyWhereACharacterBegins) {
    // The bytes "http://" here start inside a double-byte character (lead 0x81, trail 'h'), so the
    // text holds no "http://" and one is put in front.
    const std::string address = std::string("\x81") + "http://x/";
    EXPECT_EQ(qv::splitUrl(address), std::string("\x81") + "http");
}

struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    std::string want;
};

TEST(TextBetween, FollowsTheFirstLeftMarker) {
    const BetweenCase cases[] = {
        {"plain", "Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
        {"markers adjacent", "ab[]cd", "[", "]", ""},
        {"right only before left", "x]y[z", "[", "]", ""},
        {"right missing", "a[bc", "[", "]", ""},
        {"left missing", "abc]", "[", "]", ""},
        {"left twice uses the first", "[one][two]", "[", "]", "one"},
        {"left twice, right far", "<a<b>", "<", ">", "a<b"},
        {"empty text", "", "[", "]", ""},
        {"right may equal left", "/x/y/", "/", "/", "x"},
        {"marker spans the whole text", "http://", "http://", "/", ""},
    };
    for (const BetweenCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv::textBetween(c.text, c.left, c.right), c.want);
    }
}

TEST(TextBetween, MarkersMatchOnlyOnCharacterStarts) {
    // 0x81 0x5B is one character whose trail byte is '['; it is no left marker.
    const std::string text = std::string("\x81[") + "a[b]";
    EXPECT_EQ(qv::textBetween(text, "[", "]"), "b");
    // The same for the right marker: 0x81 0x5D holds a ']' trail byte.
    const std::string text2 = std::string("[a\x81]b]");
    EXPECT_EQ(qv::textBetween(text2, "[", "]"), std::string("a\x81]b"));
}

}  // namespace
