#include "text/codepage.h"

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

// "中文" and "€" in GBK and UTF-8.
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kEuroUtf8 = "\xE2\x82\xAC";

TEST(CodepageTest, RoundTripsGbkThroughEveryUnicodeForm) {
    const std::string gbk = "abc " + kChineseGbk + "\x80" + std::string("\0x", 2) + "\xA1\xA1";
    EXPECT_EQ(utf8ToGbk(gbkToUtf8(gbk)), gbk);
    EXPECT_EQ(utf16ToGbk(gbkToUtf16(gbk)), gbk);
    EXPECT_EQ(utf8ToGbk(utf16ToUtf8(gbkToUtf16(gbk))), gbk);
    EXPECT_EQ(utf16ToGbk(utf8ToUtf16(gbkToUtf8(gbk))), gbk);
    EXPECT_EQ(gbkToUtf8(kChineseGbk), kChineseUtf8);
    EXPECT_EQ(gbkToUtf16(kChineseGbk), u"中文");
}

TEST(CodepageTest, ByteEightyIsTheEuroSignBothWays) {
    EXPECT_EQ(gbkToUtf8("\x80"), kEuroUtf8);
    EXPECT_EQ(gbkToUtf16("\x80"), u"\u20AC");
    EXPECT_EQ(utf8ToGbk(kEuroUtf8), "\x80");
    EXPECT_EQ(utf16ToGbk(u"\u20AC"), "\x80");
}

// The converter's own many-to-one choices stay: U+2014 and U+2015 both have a code.
TEST(CodepageTest, KeepsTheSystemConvertersMapping) {
    EXPECT_EQ(gbkToUtf16("\xA1\xAA"), u"\u2014");
    EXPECT_EQ(utf16ToGbk(u"\u2014\u2015\u00B7"), "\xA1\xAA\xA8\x44\xA1\xA4");
}

TEST(CodepageTest, CharactersGbkCannotHoldBecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::u16string input;
        std::string want;
    };
    const Case cases[] = {
        {"katakana middle dot", u"a\u30FBb", "a?b"},
        {"replacement character", u"\uFFFD", "?"},
        {"character beyond the BMP is a mark for each UTF-16 unit", u"x\U0001F600y", "x??y"},
        {"private-use character outside the user-defined areas", u"\uF8F6", "?"},
        {"Hangul syllable", u"\uAC00", "?"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
        {"lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDC00), "a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16ToGbk(c.input), c.want);
        EXPECT_EQ(utf8ToGbk(utf16ToUtf8(c.input)), c.want);
    }
}

TEST(CodepageTest, MalformedInputBecomesReplacementAndGoesOn) {
    struct Case {
        const char* name;
        std::string gbk;
        std::u16string want;
    };
    const Case gbkCases[] = {
        {"lead byte cut off at the end", "ab\xD6", u"ab\uFFFD"},
        {"lead byte before a line feed keeps the line feed", "\xD6\n", u"\uFFFD\n"},
        {"lead byte before a byte that is no trail keeps that byte",
         "\x81\x7F"
         "\xD6\xD0",
         u"\uFFFD\x7F中"},
        {"an ASCII letter can be a trail byte",
         "\x81"
         "a",
         u"\u4E64"},
        {"a byte that is no trail after a user-defined lead", "\xA1\x7F", u"\uFFFD\x7F"},
    };
    for (const Case& c : gbkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkToUtf16(c.gbk), c.want);
        EXPECT_EQ(gbkToUtf8(c.gbk), utf16ToUtf8(c.want));
    }

    const Case utf8Cases[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"sequence cut by an ASCII letter", "\xE4\xB8z", u"\uFFFDz"},
        {"sequence cut at the end", "z\xE4\xB8", u"z\uFFFD"},
        {"overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte form of a GBK character", "\xE0\x82\xB7", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"four-byte character", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : utf8Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.gbk), c.want);
        EXPECT_EQ(utf8ToGbk(c.gbk), utf16ToGbk(c.want));
    }
    EXPECT_EQ(utf16ToUtf8(std::u16string(u"a") + char16_t(0xDFFF)), "a\xEF\xBF\xBD");
}

// A mapping list as it stands in data/: "U+XXXX -> bytes" or "bytes -> U+XXXX", one a line.
struct Listed {
    std::string line;
    char16_t unicode = 0;
    std::string gbk;
};

std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<Listed> readList(const std::string& name) {
    std::ifstream in(std::string(QV_CP936_DATA_DIR) + "/" + name);
    std::vector<Listed> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        std::string left = line.substr(0, arrow);
        std::string right = line.substr(arrow + 4);
        if (!left.starts_with("U+")) std::swap(left, right);
        entries.push_back(
            {line, static_cast<char16_t>(std::stoi(left.substr(2), nullptr, 16)), bytesOf(right)});
    }
    return entries;
}

TEST(CodepageTest, EveryBestFitCharacterIsWrittenInItsListedForm) {
    const std::vector<Listed> entries = readList("cp936-best-fit.txt");
    ASSERT_EQ(entries.size(), 412u);
    for (const Listed& e : entries) {
        SCOPED_TRACE(e.line);
        const std::u16string text = std::u16string(u"a") + e.unicode + u"b";
        EXPECT_EQ(utf16ToGbk(text), "a" + e.gbk + "b");
        EXPECT_EQ(utf8ToGbk(utf16ToUtf8(text)), "a" + e.gbk + "b");
        EXPECT_FALSE(firstCharWithoutGbkForm(text).has_value());
        // Reading the form back gives the GBK character, not the one that was written.
        const std::u16string back = gbkToUtf16(e.gbk);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_NE(back[0], e.unicode);
        EXPECT_EQ(utf16ToGbk(back), e.gbk);
    }
    // "¥", "É", "²" and the compatibility ideograph U+F901 in text.
    EXPECT_EQ(utf8ToGbk("¥199 Éclair ² \uF901"), utf8ToGbk("￥199 éclair 2 更"));
}

TEST(CodepageTest, EveryUserDefinedCodeRoundTripsThroughItsPrivateUseCharacter) {
    const std::vector<Listed> entries = readList("cp936-user-defined.txt");
    ASSERT_EQ(entries.size(), 2159u);
    for (const Listed& e : entries) {
        SCOPED_TRACE(e.line);
        // The byte after the code is read as a character of its own, never as part of the code.
        const std::string gbk = "a" + e.gbk + "@";
        const std::u16string text = std::u16string(u"a") + e.unicode + u"@";
        EXPECT_EQ(gbkToUtf16(gbk), text);
        EXPECT_EQ(gbkToUtf8(gbk), utf16ToUtf8(text));
        EXPECT_EQ(utf16ToGbk(text), gbk);
        EXPECT_EQ(utf8ToGbk(utf16ToUtf8(text)), gbk);
        EXPECT_FALSE(firstCharWithoutGbkForm(text).has_value());
    }
}

TEST(CodepageTest, NamesTheFirstCharacterWithoutAnyGbkForm) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<char32_t> want;
    };
    const Case cases[] = {
        {"GBK, best-fit and user-defined characters all have one", u"有货¥199\uE4C6\u20AC?", std::nullopt},
        {"empty text", u"", std::nullopt},
        {"Hangul syllable", u"ab\uAC00\uAC01", U'\uAC00'},
        {"character beyond the BMP, named whole", u"\u4E2D\U0001F600", U'\U0001F600'},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", U'\xD800'},
        {"replacement character", u"x\uFFFD", U'\uFFFD'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstCharWithoutGbkForm(c.text), c.want);
    }
}

TEST(CodepageTest, TellsTheHighestCharacterOfWellFormedUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<char32_t> want;
    };
    const std::string ascii(20, 'x');
    const Case cases[] = {
        {"empty", "", U'\0'},
        {"ASCII only", ascii, U'\0'},
        {"two-byte character after ASCII words", ascii + "caf\xC3\xA9", U'\u00E9'},
        {"the highest of several", kChineseUtf8 + kEuroUtf8 + "\xC3\xA9", U'\u6587'},
        {"four-byte character", "a\xF0\x9F\x98\x80", U'\U0001F600'},
        {"an encoded replacement character", "\xEF\xBF\xBD", U'\uFFFD'},
        {"GBK text", kChineseGbk, std::nullopt},
        {"stray continuation byte", ascii + "\x80", std::nullopt},
        {"cut at the end", kChineseUtf8 + "\xE4\xB8", std::nullopt},
        {"overlong form", "\xC0\xAF", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"byte FF", "a\xFF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highestCharIfUtf8(c.bytes), c.want);
    }
}

// The strict reading accepts every well-formed sequence up to the edges of the ranges and refuses
// exactly what the conversions replace with U+FFFD.
TEST(CodepageTest, Utf8ToUtf32AcceptsOnlyWellFormedText) {
    struct Good {
        const char* name;
        std::string utf8;
        std::u32string want;
    };
    const Good good[] = {
        {"empty", "", U""},
        {"ASCII and a zero byte", std::string("a\0z", 3), std::u32string(U"a\0z", 3)},
        {"two-byte edges", "\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
        {"three-byte edges around the surrogates", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         U"\u0800\uD7FF\uE000\uFFFF"},
        {"four-byte edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
        {"a written replacement character is a character", "\xEF\xBF\xBD", U"\uFFFD"},
        {"Chinese", kChineseUtf8, U"中文"},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.name);
        const std::optional<std::u32string> points = utf8ToUtf32(c.utf8);
        ASSERT_TRUE(points.has_value());
        EXPECT_EQ(*points, c.want);
    }

    const std::pair<const char*, std::string> bad[] = {
        {"stray continuation byte", "a\x80z"},        {"sequence cut by an ASCII letter", "\xE4\xB8z"},
        {"sequence cut at the end", "z\xE4\xB8"},     {"overlong two-byte form", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x82\xB7"}, {"overlong four-byte form", "\xF0\x8F\xBF\xBF"},
        {"encoded surrogate", "\xED\xA0\x80"},        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},   {"byte FF", "\xFF"},
    };
    for (const auto& [name, utf8] : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(utf8ToUtf32(utf8).has_value());
        EXPECT_NE(utf8ToUtf16(utf8).find(u'\uFFFD'), std::u16string::npos);
    }
}

// The ASCII fast path must hand over cleanly wherever a multi-byte sequence starts.
TEST(CodepageTest, LongMixedTextConvertsAtEveryAlignment) {
    for (std::size_t prefix = 0; prefix < 17; ++prefix) {
        SCOPED_TRACE(prefix);
        const std::string ascii(prefix, 'x');
        std::string utf8;
        std::string gbk;
        for (int i = 0; i < 5; ++i) {
            utf8 += ascii + kChineseUtf8 + kEuroUtf8;
            gbk += ascii + kChineseGbk + "\x80";
        }
        EXPECT_EQ(utf8ToGbk(utf8), gbk);
        EXPECT_EQ(gbkToUtf8(gbk), utf8);
    }
}

TEST(CodepageTest, DecodesThroughANamedConverter) {
    const auto big5 = decodeToUtf16("\xA4\xA4\xA4\xE5", "BIG5-HKSCS");
    ASSERT_TRUE(big5.has_value());
    EXPECT_EQ(*big5, u"中文");

    const auto cut = decodeToUtf16("a\xA4", "BIG5-HKSCS");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, u"a\uFFFD");

    const auto bad = decodeToUtf16(
        "a\xFF"
        "b",
        "UTF-8");
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(*bad, u"a\uFFFDb");

    const auto empty = decodeToUtf16("", "CP932");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    EXPECT_FALSE(decodeToUtf16("abc", "NO-SUCH-CHARSET").has_value());
}

}  // namespace
}  // namespace qv
