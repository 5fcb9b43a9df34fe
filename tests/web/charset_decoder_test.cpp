#include "web/charset_decoder.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "web/encoding_labels.h"

namespace qv {
namespace {

TEST(CharsetDecoderTest, ResolvesLabelsAsBrowsersDo) {
    struct Case {
        const char* label;
        const char* want;
    };
    const Case cases[] = {
        {"GB2312", "gbk"},
        {"gb2312", "gbk"},
        {"x-gbk", "gbk"},
        {"utf8", "utf-8"},
        {"UTF-8", "utf-8"},
        {" \t utf-8\r\n\f", "utf-8"},
        {"x-sjis", "shift_jis"},
        {"Shift_JIS", "shift_jis"},
        {"latin1", "windows-1252"},
        {"ASCII", "windows-1252"},
        {"big5-hkscs", "big5"},
        {"ks_c_5601-1987", "euc-kr"},
        {"utf-16", "utf-16le"},
        {"hz-gb-2312", "replacement"},
        {"", ""},
        {"utf-8x", ""},
        {"utf 8", ""},
        {"\xA3\xD5TF-8", ""},
        {"\xC2\xA0utf-8", ""},
        {"windows-1252\v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(encodingForLabel(c.label), c.want);
    }
}

// Every encoding browsers know must have a working decoder on this system.
TEST(CharsetDecoderTest, EveryEncodingDecodesAscii) {
    const char* const encodings[] = {
        "utf-8",          "ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",     "iso-8859-5",
        "iso-8859-6",     "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i", "iso-8859-10",    "iso-8859-13",
        "iso-8859-14",    "iso-8859-15",  "iso-8859-16",  "koi8-r",       "koi8-u",         "macintosh",
        "windows-874",    "windows-1250", "windows-1251", "windows-1252", "windows-1253",   "windows-1254",
        "windows-1255",   "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "gbk",
        "gb18030",        "big5",         "euc-jp",       "iso-2022-jp",  "shift_jis",      "euc-kr",
        "x-user-defined",
    };
    for (const char* encoding : encodings) {
        SCOPED_TRACE(encoding);
        const std::optional<std::string> text = decodeCharsetToGbk("<p>Hi 42</p>", encoding);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, "<p>Hi 42</p>");
    }
}

TEST(CharsetDecoderTest, DecodesIntoGbk) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* label;
        std::string want;
    };
    const Case cases[] = {
        {"utf-8 with the euro sign", "\xE4\xB8\xAD\xE2\x82\xAC", "utf-8", "\xD6\xD0\x80"},
        {"utf-8 byte order mark dropped",
         "\xEF\xBB\xBF"
         "a",
         "utf8", "a"},
        {"utf-8 malformed",
         "a\xE4\xB8"
         "b\xFF",
         "utf-8", "a?b?"},
        {"gbk unchanged",
         "\xD6\xD0\xCE\xC4\x80"
         "a",
         "GBK",
         "\xD6\xD0\xCE\xC4\x80"
         "a"},
        {"gbk malformed", "\xD6\xD0\x81\x20\xD6", "gb2312", "\xD6\xD0? ?"},
        {"gbk user-defined pair and byte FF kept", "\xAA\xA1\xFF", "gbk", "\xAA\xA1\xFF"},
        {"big5", "\xA4\xA4\xA4\xE5", "big5", "\xD6\xD0\xCE\xC4"},
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "x-sjis", "\xC8\xD5\xB1\xBE\xD5\x5A"},
        {"shift_jis half-width katakana has no GBK code",
         "a\xB1"
         "b",
         "shift_jis", "a?b"},
        {"euc-kr hangul has no GBK code", "\xC7\xD1", "euc-kr", "?"},
        {"koi8-r cyrillic", "\xF0\xD2", "koi8-r", "\xA7\xB1\xA7\xE2"},
        {"latin1 is windows-1252", "caf\xE9\x80", "latin1", "caf\xA8\xA6\x80"},
        {"utf-16le with byte order mark", "\xFF\xFE\x2D\x4E\x87\x65", "utf-16le", "\xD6\xD0\xCE\xC4"},
        {"utf-16be", "\x4E\x2D\x65\x87", "utf-16be", "\xD6\xD0\xCE\xC4"},
        {"utf-16 odd last byte", std::string("a\0b", 3), "utf-16", "a?"},
        {"x-user-defined high bytes", "a\x80", "x-user-defined", "a?"},
        {"zero bytes stay", std::string("a\0b", 3), "utf-8", std::string("a\0b", 3)},
        {"replacement encoding", "~{<:~}", "hz-gb-2312", "?"},
        {"replacement encoding of nothing", "", "iso-2022-kr", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> text = decodeCharsetToGbk(c.bytes, c.label);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.want);
    }
}

TEST(CharsetDecoderTest, UnknownLabelDecodesNothing) {
    EXPECT_FALSE(decodeCharsetToGbk("abc", "x-unknown").has_value());
    EXPECT_FALSE(decodeCharsetToGbk("abc", "").has_value());
    EXPECT_FALSE(decodeEncodingToGbk("abc", "Shift_JIS").has_value());  // not a resolved name
}

}  // namespace
}  // namespace qv
