#include "text/regex_object.h"

#include <string>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(RegexObjectTest, NoMatchIsSuccessWithAnEmptyCollection) {
    RegexObject regex;
    EXPECT_TRUE(regex.execute("xyz", "abc"));
    EXPECT_EQ(regex.subMatchText(1, 1), "");
    EXPECT_TRUE(regex.execute("(a)", ""));
    EXPECT_EQ(regex.subMatchText(1, 1), "");
}

TEST(RegexObjectTest, RejectedPatternReturnsFalse) {
    const char* const patterns[] = {"(abc", "a)", "[a-", "*a", "a{2,1}"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        RegexObject regex;
        EXPECT_FALSE(regex.execute(pattern, "abc"));
        EXPECT_EQ(regex.subMatchText(1, 1), "");
    }
}

// A trail byte of a double-byte character is never taken for the ASCII letter it equals: "乤" is
// 0x81 0x61 ("a" as its trail byte) and "中" is 0xD6 0xD0.
TEST(RegexObjectTest, MatchesCharactersNotBytes) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(a)",
                              "\x81\x61"
                              "A"));
    EXPECT_EQ(regex.subMatchText(1, 1), "A");
    EXPECT_EQ(regex.subMatchText(2, 1), "");

    ASSERT_TRUE(regex.execute("x(.)y", "x\xD6\xD0y"));
    EXPECT_EQ(regex.subMatchText(1, 1), "\xD6\xD0");
    ASSERT_TRUE(regex.execute("(\xD6\xD0+)", "\xD6\xD0\xD6\xD0!"));
    EXPECT_EQ(regex.subMatchText(1, 1), "\xD6\xD0\xD6\xD0");
}

TEST(RegexObjectTest, OptionsAndCharacterRules) {
    struct Case {
        const char* name;
        const char* pattern;
        std::string subject;
        bool caseSensitive;
        bool multiLine;
        std::string want;
    };
    const Case cases[] = {
        {"letters ignore case by default", "(B+)", "abBbc", false, true, "bBb"},
        {"case-sensitive when asked", "(B+)", "abBbc", true, true, "B"},
        {"only ASCII letters fold: full-width A", "(\xA3\xE1)", "\xA3\xC1", false, true, ""},
        {"only ASCII letters fold: Greek", "(\xA6\xC1)", "\xA6\xA1", false, true, ""},
        {"word class is ASCII", "(\\w+)",
         "\xD6\xD0"
         "ab_9\xD6\xD0",
         false, true, "ab_9"},
        {"dot stops at a line feed", "a(.*)", "abc\ndef", false, true, "bc"},
        {"dot crosses a carriage return", "a(.*)", "ab\rc\nd", false, true, "b\rc"},
        {"caret at a line start when multi-line", "^(d\\w)", "abc\ndef", false, true, "de"},
        {"caret only at the start otherwise", "^(d\\w)", "abc\ndef", false, false, ""},
        {"dollar at a line end when multi-line", "(\\w)$", "abc\ndef", false, true, "c"},
        {"dollar only at the very end otherwise", "(\\w)$", "abc\n", false, false, ""},
        {"lazy quantifier", "<(.+?)>", "<a><b>", false, true, "a"},
        {"negated class", "=([^\\w]?)(\\w+)", "='x", false, true, "'"},
        {"unicode escape", "(\\u4E2D)", "\xD6\xD0", false, true, "\xD6\xD0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        ASSERT_TRUE(regex.execute(c.pattern, c.subject, c.caseSensitive, c.multiLine));
        EXPECT_EQ(regex.subMatchText(1, 1), c.want);
    }
}

TEST(RegexObjectTest, GlobalCollectsEveryMatch) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(\\d)(x)?", "1x 2 3x"));
    EXPECT_EQ(regex.subMatchText(1, 1), "1");
    EXPECT_EQ(regex.subMatchText(1, 2), "x");
    EXPECT_EQ(regex.subMatchText(2, 1), "2");
    EXPECT_EQ(regex.subMatchText(2, 2), "");  // took no part
    EXPECT_EQ(regex.subMatchText(3, 1), "3");
    EXPECT_EQ(regex.subMatchText(4, 1), "");

    ASSERT_TRUE(regex.execute("(\\d)", "1 2 3", false, true, false));
    EXPECT_EQ(regex.subMatchText(1, 1), "1");
    EXPECT_EQ(regex.subMatchText(2, 1), "");

    // Empty matches step on one character at a time and never loop.
    ASSERT_TRUE(regex.execute("(a*)", "baa"));
    EXPECT_EQ(regex.subMatchText(1, 1), "");
    EXPECT_EQ(regex.subMatchText(2, 1), "aa");
    EXPECT_EQ(regex.subMatchText(3, 1), "");
    EXPECT_EQ(regex.subMatchText(4, 1), "");
}

TEST(RegexObjectTest, IndexesOutOfRangeGiveEmptyText) {
    RegexObject regex;
    EXPECT_EQ(regex.subMatchText(1, 1), "");  // before any run
    ASSERT_TRUE(regex.execute("(a)(b)", "ab"));
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {0, 0}, {2, 1}, {1, 3}, {-1, 1}, {1, -1}};
    for (const auto& [match, subMatch] : outside) {
        SCOPED_TRACE(testing::Message() << match << "," << subMatch);
        EXPECT_EQ(regex.subMatchText(match, subMatch), "");
    }
    EXPECT_EQ(regex.subMatchText(1, 2), "b");
}

TEST(RegexObjectTest, SecondRunReplacesTheFirst) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(\\w)", "a b c"));
    ASSERT_EQ(regex.subMatchText(3, 1), "c");
    ASSERT_TRUE(regex.execute("(\\d)", "x7"));
    EXPECT_EQ(regex.subMatchText(1, 1), "7");
    EXPECT_EQ(regex.subMatchText(2, 1), "");
    EXPECT_EQ(regex.subMatchText(3, 1), "");

    // A rejected pattern leaves nothing of the run before.
    EXPECT_FALSE(regex.execute("(", "x7"));
    EXPECT_EQ(regex.subMatchText(1, 1), "");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Compiled patterns are kept between runs on a thread; the same pattern with other options, or in
// another object, must still be compiled for what it asks.
TEST(RegexObjectTest, ThePatternCacheKeepsOptionsApart) {
    RegexObject first;
    ASSERT_TRUE(first.execute("(A)b", "ab", /*caseSensitive=*/true));
    EXPECT_EQ(first.subMatchText(1, 1), "");
    RegexObject second;
    ASSERT_TRUE(second.execute("(A)b", "ab"));
    EXPECT_EQ(second.subMatchText(1, 1), "a");
    ASSERT_TRUE(first.execute("^(b)", "a\nb", false, /*multiLine=*/false));
    EXPECT_EQ(first.subMatchText(1, 1), "");
    ASSERT_TRUE(first.execute("^(b)", "a\nb"));
    EXPECT_EQ(first.subMatchText(1, 1), "b");
}

}  // namespace
}  // namespace qv
