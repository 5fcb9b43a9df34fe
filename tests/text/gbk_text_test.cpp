#include "text/gbk_text.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

std::string g(const char* utf8) { return utf8ToGbk(utf8); }

// The trail byte of a GBK character may be an ASCII letter (0xDE 0x4C ends in "L"), which a plain
// byte search would wrongly find.
TEST(GbkFind, MatchesOnlyWhereACharacterBegins) {
    struct Case {
        const char* name;
        std::string text;
        std::string needle;
        std::size_t from;
        std::size_t want;
    };
    const std::string fan = "\xDE\x4C";
    const std::vector<Case> cases = {
        {"ascii", "abcabc", "ca", 0, 2},
        {"from a later position", "abcabc", "abc", 1, 3},
        {"absent", "abc", "x", 0, npos},
        {"trail byte is not an ASCII match", fan, "L", 0, npos},
        {"trail byte skipped, later real match", fan + "L", "L", 0, 2},
        {"needle straddling two characters", g("中文"), std::string("\xD0\xCE"), 0, npos},
        {"double-byte needle", "a" + g("关键词") + "b", g("键"), 0, 3},
        {"empty needle in text", "abc", "", 1, 1},
        {"empty needle in empty text", "", "", 0, npos},
        {"from beyond the end", "abc", "c", 3, npos},
        {"lone lead byte at the end", "ab\xB3", "\xB3", 0, 2},
        {"euro sign is one byte: the text 100 follows it", g("€100"), "100", 0, 1},
        {"0xFF is one byte", std::string("\xFF") + "A", "A", 0, 1},
        {"0x81 still leads", std::string("\x81") + "A", "A", 0, npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findText(c.text, c.needle, c.from), c.want);
    }
}

TEST(GbkFind, NoCaseFoldsAsciiLettersOnly) {
    EXPECT_EQ(findNoCase("Content-TYPE: x", "content-type:"), 0u);
    EXPECT_EQ(findNoCase("xx\xDE\x4C", "l"), npos);
    EXPECT_EQ(findNoCase("xx\xDE\x4Cl", "L"), 4u);
    EXPECT_EQ(findNoCase(g("用户Agent"), g("用户agent")), 0u);
}

TEST(GbkFind, LastOccurrenceWhollyBeforePosition) {
    EXPECT_EQ(findLast("abcabcabc", "abc"), 6u);
    EXPECT_EQ(findLast("abcabcabc", "abc", 8), 3u);
    EXPECT_EQ(findLast("abcabcabc", "abc", 9), 6u);
    EXPECT_EQ(findLast("\xDE\x4C\xDE\x4C", "L"), npos);
    EXPECT_EQ(findLast("abc", "x"), npos);
}

TEST(GbkSplit, EmptyPieceRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"plain", "a|b", {"a", "b"}},
        {"empty text", "", {}},
        {"only separator", "|", {""}},
        {"leading separator", "|a", {"", "a"}},
        {"two in a row", "a||b", {"a", "", "b"}},
        {"trailing separator", "a|b|", {"a", "b"}},
        {"spaces kept", " a | b", {" a ", " b"}},
        {"separator byte as trail byte", "\xB3|x", {"\xB3|x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.text, "|"), c.want);
    }
}

// The window around a found keyword, as the hit record and the check-now window show it.
TEST(GbkTextAround, CountsCharactersAndFoldsWhiteRuns) {
    struct Case {
        const char* name;
        std::string text;
        std::string keyword;
        std::size_t chars;
        TextAround want;
    };
    const std::string fan = "\xDE\x4C";  // a character whose trail byte is "L"
    const std::vector<Case> cases = {
        {"Chinese characters count one each",
         g("一二三四关键五六七八"),
         g("关键"),
         2,
         {g("三四"), g("关键"), g("五六")}},
        {"the page is shorter than the window", "ab KEY c", "KEY", 20, {"ab ", "KEY", " c"}},
        {"a white run is one space and one character",
         "a \r\n\t  b   KEY \n\n c d",
         "KEY",
         2,
         {"b ", "KEY", " c"}},
        {"the window never splits a character", fan + fan + "KEY" + fan + fan, "KEY", 1, {fan, "KEY", fan}},
        {"at the very start and end", "KEY", "KEY", 5, {"", "KEY", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pos = findText(c.text, c.keyword);
        ASSERT_NE(pos, npos);
        const TextAround got = textAround(c.text, pos, c.keyword.size(), c.chars);
        EXPECT_EQ(got.before, c.want.before);
        EXPECT_EQ(got.match, c.want.match);
        EXPECT_EQ(got.after, c.want.after);
    }
}

TEST(GbkBlanks, OnlyAsciiAndFullWidthSpaces) {
    const std::string fw = "\xA1\xA1";
    EXPECT_EQ(removeSpaces(" a b" + fw + "c\t\r\n"), "abc\t\r\n");
    EXPECT_EQ(trim(fw + "  a b " + fw + " "), "a b");
    EXPECT_EQ(trim("\ta\t"), "\ta\t");
    EXPECT_EQ(trim("   "), "");
    // 0xB1 0xA1 then 0xA1 0x41: the middle bytes form no full-width space.
    EXPECT_EQ(removeSpaces("\xB1\xA1\xA1\x41"), "\xB1\xA1\xA1\x41");
    EXPECT_EQ(trim("\xB1\xA1"), "\xB1\xA1");
}

// 0x80 and 0xFF never take the next byte with them, in every routine that steps by characters.
TEST(GbkSingleBytes, EuroAndFfStandAlone) {
    const std::string euro = "\x80";
    const std::string ff = "\xFF";
    EXPECT_TRUE(contains(g("价格€100"), "100"));
    EXPECT_EQ(findNoCase(euro + "Abc", "abc"), 1u);
    EXPECT_EQ(findLast(euro + "|" + ff + "|", "|"), 3u);
    EXPECT_EQ(split(euro + "|" + ff + "|x", "|"), (std::vector<std::string>{euro, ff, "x"}));
    EXPECT_EQ(trim(" " + euro + " "), euro);
    EXPECT_EQ(removeSpaces(ff + " 1"), ff + "1");
    EXPECT_EQ(toLowerAscii(euro + "A" + ff + "B"), euro + "a" + ff + "b");
    EXPECT_EQ(replaceAll(euro + "1" + ff + "1", "1", "2"), euro + "2" + ff + "2");
    EXPECT_EQ(replaceAllNoCase(euro + "X", "x", "y"), euro + "y");
    EXPECT_EQ(charLength(euro + "A", 0), 1u);
    EXPECT_EQ(charLength(std::string("\xFE") + "A", 0), 2u);
}

TEST(GbkCase, LowerCasesOnlyAsciiCapitals) {
    EXPECT_EQ(toLowerAscii("HTTP://A.COM/"), "http://a.com/");
    EXPECT_EQ(toLowerAscii("\xDE\x4C"
                           "A"),
              "\xDE\x4C"
              "a");  // trail byte 'L' untouched
}

TEST(GbkReplace, LeftToRightWithoutOverlapsStepping) {
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("\xDE\x4CL", "L", "x"), "\xDE\x4Cx");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAllNoCase("set-cookie: a\r\nSET-COOKIE: b", "Set-Cookie", "Set-Cookie"),
              "Set-Cookie: a\r\nSet-Cookie: b");
}

TEST(GbkTruthAndTime, Texts) {
    EXPECT_EQ(truthText(true), g("真"));
    EXPECT_EQ(truthText(false), g("假"));
    struct Case {
        CivilTime time;
        const char* want;
    };
    const std::vector<Case> cases = {
        {{2024, 3, 5, 14, 7, 9}, "2024年3月5日14时7分9秒"}, {{2024, 3, 5, 14, 7, 0}, "2024年3月5日14时7分"},
        {{2024, 3, 5, 14, 0, 0}, "2024年3月5日14时"},       {{2024, 12, 31, 0, 0, 0}, "2024年12月31日"},
        {{2024, 1, 1, 0, 0, 5}, "2024年1月1日0时0分5秒"},   {{2024, 1, 1, 0, 30, 0}, "2024年1月1日0时30分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(dateTimeText(c.time), g(c.want));
    }
}

// The record's time column and the names of the hits' page copies: every part padded, so that the
// texts sort by time.
TEST(GbkTruthAndTime, DigitTexts) {
    struct Case {
        const char* name;
        CivilTime time;
        const char* numeric;
        const char* compact;
    };
    const std::vector<Case> cases = {
        {"single digits padded", {2024, 3, 5, 4, 7, 9}, "2024-03-05 04:07:09", "20240305-040709"},
        {"the last second of a year", {2026, 12, 31, 23, 59, 59}, "2026-12-31 23:59:59", "20261231-235959"},
        {"midnight", {2025, 1, 1, 0, 0, 0}, "2025-01-01 00:00:00", "20250101-000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numericDateTimeText(c.time), c.numeric);
        EXPECT_EQ(compactDateTimeText(c.time), c.compact);
    }
}

TEST(Interval, AtoiSemantics) {
    struct Case {
        const char* text;
        long long want;
    };
    const std::vector<Case> cases = {
        {"5", 5},
        {"  12abc", 12},
        {"-3", -3},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"\t 9", 9},
        {"- 3", 0},
        {"3.9", 3},
        {"99999999999999999999999", LLONG_MAX},
        {"-99999999999999999999999", LLONG_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInterval(c.text), c.want);
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(GbkFind, NoCaseEdges) {
    EXPECT_EQ(findNoCase("ab", "abc"), npos);
    EXPECT_EQ(findNoCase("xab", "AB", 2), npos);
    EXPECT_EQ(findNoCase("\xB3LLm", "lm"), 2u);  // the first "L" is a trail byte
    EXPECT_EQ(findNoCase("\xB3Lm", "lm"), npos);
    EXPECT_EQ(findNoCase("abc", "C", 1), 2u);
}

}  // namespace
}  // namespace qv
