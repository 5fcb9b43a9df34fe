#include "web/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"

namespace {

struct Case {
    const char* name;
    std::string cookieText;
    std::string newCookies;
    std::string wantCookieText;
    std::string wantNewCookies;
};

TEST(MergeCookieText, MergesIntoOneShape) {
    const Case cases[] = {
        {"example: update and append", "a=1; b=2", "b=3; c=4", "a=1;b=3;c=4;", "b=3;c=4"},
        {"no new cookies: spaces removed, rest kept", " a = 1 ; junk;;e=; d=deleted ", "",
         "a=1;junk;;e=;d=deleted", ""},
        {"new cookies rebuild everything", "junk;e=;a=1;;", "z=9", "a=1;z=9;", "z=9"},
        {"empty cookie text gets the new ones", "", "a=1; b=2", "a=1;b=2;", "a=1;b=2"},
        {"deleted removes and is not added", "a=1;b=2", "a=deleted; n=deleted", "b=2;",
         "a=deleted;n=deleted"},
        {"Deleted in other case is a value", "a=1", "a=Deleted", "a=Deleted;", "a=Deleted"},
        {"empty value removes", "a=1;b=2", "a=", "b=2;", "a="},
        {"name without = removes", "a=1;b=2", "b", "a=1;", "b"},
        {"new names after the old, in order", "x=1", "c=3;b=2;a=1", "x=1;c=3;b=2;a=1;", "c=3;b=2;a=1"},
        {"same new name twice: later wins, first place", "x=1;a=0;y=1", "a=1;z=5;a=2", "x=1;a=2;y=1;z=5;",
         "a=1;z=5;a=2"},
        {"same new name twice, not yet present", "x=1", "n=1;m=1;n=2", "x=1;n=2;m=1;", "n=1;m=1;n=2"},
        {"same old name twice: only the first updated", "a=1;b=1;a=2", "a=9", "a=9;b=1;a=2;", "a=9"},
        {"names differ by case", "SID=1", "sid=2", "SID=1;sid=2;", "sid=2"},
        {"value keeps later =", "t=ab==", "u=1", "t=ab==;u=1;", "u=1"},
        {"new value keeps later =", "t=1", "t=x=y", "t=x=y;", "t=x=y"},
        {"empty name left out", "=v;a=1", "=w", "a=1;", "=w"},
        {"only separators in new cookies", "a=1; b", ";", "a=1;", ";"},
        {"nothing usable", "junk", "x=", "", "x="},
        {"line break stays in the value", "a=1\r\n", "b=2", "a=1\r\n;b=2;", "b=2"},
        {"tab stays", "a=\t1", "b=2", "a=\t1;b=2;", "b=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cookieText = c.cookieText;
        std::string newCookies = c.newCookies;
        const std::string result = qv::mergeCookieText(cookieText, newCookies);
        EXPECT_EQ(cookieText, c.wantCookieText);
        EXPECT_EQ(newCookies, c.wantNewCookies);
        EXPECT_EQ(result, cookieText);
    }
}

TEST(MergeCookieText, RemovesFullWidthSpacesAndKeepsGbkText) {
    std::string cookieText = qv::utf8ToGbk("城市　=　北京；; a=1");  // "；" is no separator
    std::string newCookies = qv::utf8ToGbk("名=值　二");
    const std::string result = qv::mergeCookieText(cookieText, newCookies);
    EXPECT_EQ(newCookies, qv::utf8ToGbk("名=值二"));
    EXPECT_EQ(result, qv::utf8ToGbk("城市=北京；;a=1;名=值二;"));
}

TEST(MergeCookieText, SeparatorsCountOnlyWhereACharacterBegins) {
    // A byte of 0x80 or above takes the next byte with it, so this ";" belongs to the value.
    std::string cookieText = "a=\x81;b=1";
    std::string newCookies = "c=3";
    EXPECT_EQ(qv::mergeCookieText(cookieText, newCookies), "a=\x81;b=1;c=3;");
}

}  // namespace
