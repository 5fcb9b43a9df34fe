#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv {
namespace {

// Each class against the bytes at its edges: the letters' neighbours, every control byte that
// one class takes and another does not, and bytes above 0x7F, which no class takes.
TEST(AsciiTest, ClassesTakeExactlyTheirBytes) {
    struct Case {
        const char* name;
        bool (*isIn)(char);
        std::string_view members;
        std::string_view others;
    };
    const Case cases[] = {
        {"upper", isAsciiUpper, "AMZ", "@[az0\xC1\xDA"},
        {"lower", isAsciiLower, "amz", "`{AZ0\xE1\xFA"},
        {"digit", isAsciiDigit, "059", "/:a\xB0"},
        {"blank", isAsciiBlank, " \t", "\r\n\f\v\xA1\xA0"},
        {"blank or break", isAsciiBlankOrBreak, " \t\r\n", "\f\v\xA1\x85"},
        {"WHATWG white space", isAsciiWhitespace, " \t\r\n\f", "\v\x1C\xA0\x85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char in : c.members) EXPECT_TRUE(c.isIn(in)) << int(static_cast<unsigned char>(in));
        for (char out : c.others) EXPECT_FALSE(c.isIn(out)) << int(static_cast<unsigned char>(out));
    }
}

TEST(AsciiTest, CaseMappingTouchesOnlyLetters) {
    const std::string_view all = "@AZ[`az{0\xC1\xE1";
    std::string lower;
    std::string upper;
    for (char c : all) {
        lower += asciiLower(c);
        upper += asciiUpper(c);
    }
    EXPECT_EQ(lower, "@az[`az{0\xC1\xE1");
    EXPECT_EQ(upper, "@AZ[`AZ{0\xC1\xE1");
}

TEST(AsciiTest, EqualsNoCaseComparesWholeTexts) {
    struct Case {
        const char* name;
        std::string_view a;
        std::string_view b;
        bool want;
    };
    const Case cases[] = {
        {"letters in either case", "HttpS", "hTTPs", true},
        {"empty texts", "", "", true},
        {"prefix only", "http", "https", false},
        {"neighbours of the letters differ", "@[", "`{", false},
        {"bytes above ASCII compared as they are", "\xD6\xD0", "\xF6\xF0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalsNoCaseAscii(c.a, c.b), c.want);
        EXPECT_EQ(equalsNoCaseAscii(c.b, c.a), c.want);
    }
}

TEST(AsciiTest, StartsWithNoCaseLooksAtThePrefixOnly) {
    EXPECT_TRUE(startsWithNoCaseAscii("LOCATION: /a", "Location: "));
    EXPECT_TRUE(startsWithNoCaseAscii("x", ""));
    EXPECT_FALSE(startsWithNoCaseAscii("Location:/a", "Location: "));
    EXPECT_FALSE(startsWithNoCaseAscii("Loc", "Location: "));
}

TEST(AsciiTest, TrimsTakeTheirOwnWhiteSpace) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view blanksTrimmed;
        std::string_view whitespaceTrimmed;
    };
    const Case cases[] = {
        {"spaces and tabs", " \t a b \t ", "a b", "a b"},
        {"line breaks and form feed", "\r\n\fx\f\r\n", "\r\n\fx\f\r\n", "x"},
        {"vertical tab stays", "\vx\v", "\vx\v", "\vx\v"},
        {"full-width space stays", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1"},
        {"nothing but blanks", " \t ", "", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimBlanks(c.text), c.blanksTrimmed);
        EXPECT_EQ(trimAsciiWhitespace(c.text), c.whitespaceTrimmed);
    }
}

}  // namespace
}  // namespace qv
