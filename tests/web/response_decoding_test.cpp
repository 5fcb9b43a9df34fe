#include "web/response_decoding.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/regex_object.h"

namespace qv {
namespace {

using namespace std::string_literals;

// "中文" in each encoding, and "中文" and "€" in GBK.
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kBig5 = "\xA4\xA4\xA4\xE5";
const std::string kEuroUtf8 = "\xE2\x82\xAC";
// "日本語" in Shift_JIS and in GBK.
const std::string kSjisNihongo = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string kGbkNihongo = "\xC8\xD5\xB1\xBE\xD5\x5A";

std::string head(const std::string& meta) { return "<html><head>" + meta + "<title>t</title></head><body>"; }

struct Case {
    const char* name;
    std::string body;
    std::string contentType;
    std::string want;
    std::optional<CharsetSource> source = std::nullopt;  // checked where given
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        const DecodedText decoded = decodeResponse(c.body, regex, c.contentType);
        EXPECT_EQ(decoded.text, c.want);
        EXPECT_EQ(decodeResponseText(c.body, regex, c.contentType), c.want);
        if (c.source) {
            EXPECT_EQ(decoded.source, *c.source);
        }
    }
}

// The pattern as the decoder runs it: which charset name it takes from which tag.
TEST(MetaCharsetPattern, FindsTheCharsetOfAMetaTag) {
    struct Case {
        const char* name;
        std::string subject;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "<head><meta charset=utf-8></head>", "utf-8"},
        {"content attribute", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
         "gb2312"},
        {"capitals keep their case", "<META HTTP-EQUIV=X CONTENT=\"TEXT/HTML; CHARSET=GB2312\">", "GB2312"},
        {"double quote", "<meta charset=\"big5\">", "big5"},
        {"single quote", "<meta charset='shift_jis'>", "shift_jis"},
        {"space before the equals sign", "<meta charset =utf-8>", ""},
        {"two characters before the name", "<meta charset=\"'utf-8\">", ""},
        {"line break inside the tag", "<meta\ncharset=utf-8>", ""},
        {"a later tag on one line", "<meta\ncharset=x>\n<meta charset=euc-kr>", "euc-kr"},
        {"carriage return is no line end", "<meta\rcharset=koi8-r>", "koi8-r"},
        {"no character between meta and charset", "<metacharset=utf-8>", ""},
        {"first of several", "<meta a charset=one><meta charset=two>", "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        ASSERT_TRUE(regex.execute(kMetaCharsetPattern, c.subject));
        EXPECT_EQ(regex.subMatchText(1, 1), c.want);
    }
}

TEST(ResponseDecodingTest, MetaCharsetDecides) {
    const std::string utf8Meta =
        head("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    const std::string gbkMeta = head("<meta charset=gbk>");
    const std::string gb2312Meta =
        head("<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">");
    const std::string capitalMeta =
        head("<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">");
    runCases({
        {"utf-8 page comes out as the same text in GBK", utf8Meta + kUtf8 + kEuroUtf8, "",
         utf8Meta + kGbk + "\x80"},
        {"tag in capitals", "<META CHARSET=UTF-8>" + kUtf8, "", "<META CHARSET=UTF-8>" + kGbk},
        {"gbk in small letters: bytes as they are, up to the zero byte",
         gbkMeta + kGbk + "\xFF\x81" + "\0tail"s, "", gbkMeta + kGbk + "\xFF\x81"},
        {"gb2312 in small letters: bytes as they are", gb2312Meta + kGbk + "\xFF", "",
         gb2312Meta + kGbk + "\xFF"},
        {"GB2312 in capitals: decoded whole, same text", capitalMeta + kGbk + "\x80" + "\0"s + kGbk, "",
         capitalMeta + kGbk + "\x80" + "\0"s + kGbk},
        {"GB2312 in capitals: malformed bytes become question marks", capitalMeta + kGbk + "\x81", "",
         capitalMeta + kGbk + "?"},
        {"double-quoted charset", "<meta charset=\"big5\">" + kBig5, "", "<meta charset=\"big5\">" + kGbk},
        {"single-quoted charset", "<meta charset='big5'>" + kBig5, "", "<meta charset='big5'>" + kGbk},
        {"shift_jis", "<meta charset=shift_jis>" + kSjisNihongo, "",
         "<meta charset=shift_jis>" + kGbkNihongo},
        {"x-sjis label", "<meta charset=x-sjis>" + kSjisNihongo, "", "<meta charset=x-sjis>" + kGbkNihongo},
        {"utf-8 byte order mark dropped", "\xEF\xBB\xBF<meta charset=utf-8>" + kUtf8, "",
         "<meta charset=utf-8>" + kGbk},
        {"meta ending at byte 1024", std::string(1004, 'x') + "<meta charset=utf-8>" + kUtf8, "",
         std::string(1004, 'x') + "<meta charset=utf-8>" + kGbk},
        {"utf-16 named in a single-byte page is read as utf-8", "<meta charset=utf-16>" + kUtf8, "",
         "<meta charset=utf-16>" + kGbk},
    });
}

TEST(ResponseDecodingTest, WithoutARecognisedMetaTheBytesStay) {
    const std::string filler(1100, 'x');
    runCases({
        {"no meta: GBK bytes as they are", "<p>" + kGbk + "</p>", "", "<p>" + kGbk + "</p>",
         CharsetSource::None},
        {"meta beyond the first 1024 bytes", filler + "<meta charset=big5>" + kBig5, "",
         filler + "<meta charset=big5>" + kBig5},
        {"charset name cut at byte 1024", std::string(1008, 'x') + "<meta charset=utf-8>" + kUtf8, "",
         std::string(1008, 'x') + "<meta charset=utf-8>" + kUtf8},
        {"meta and charset on different lines", "<meta\ncontent=\"charset=big5\">" + kBig5, "",
         "<meta\ncontent=\"charset=big5\">" + kBig5},
        {"space before the equals sign", "<meta charset =big5>" + kBig5, "", "<meta charset =big5>" + kBig5},
        {"unknown charset name, even on UTF-8 text", "<meta charset=x-klingon>" + kUtf8 + "\0z"s, "",
         "<meta charset=x-klingon>" + kUtf8, CharsetSource::MetaTag},
        {"empty body", "", "", "", CharsetSource::None},
        {"zero byte and no meta: cut there", "ab" + kGbk + "\0cd"s, "", "ab" + kGbk},
        {"zero byte before the meta hides it", "\0<meta charset=big5>"s + kBig5, "", ""},
        {"zero byte and a utf-8 meta: decoded whole", "<meta charset=utf-8>" + kUtf8 + "\0"s + kUtf8, "",
         "<meta charset=utf-8>" + kGbk + "\0"s + kGbk},
    });
}

// A page that names no charset is decoded by the charset of its Content-Type header.
TEST(ResponseDecodingTest, HeaderCharsetWhenThePageNamesNone) {
    const std::string page = "<p>" + kUtf8 + "</p>";
    const std::string decoded = "<p>" + kGbk + "</p>";
    const std::string gbkPage = "<p>" + kGbk + "</p>";
    const std::string filler(1100, 'x');
    runCases({
        {"header utf-8", page, "text/html; charset=utf-8", decoded, CharsetSource::ContentType},
        {"header in capitals and quotes", page, "text/html;Charset=\"UTF-8\"", decoded},
        {"header charset after another parameter", page, "text/html; q=1; charset=utf-8 ", decoded},
        {"header big5", "<p>" + kBig5 + "</p>", "text/html; charset=big5", decoded},
        {"header utf-8 with meta beyond 1024 bytes", filler + "<meta charset=big5>" + kUtf8,
         "text/html; charset=utf-8", filler + "<meta charset=big5>" + kGbk},
        {"header gbk: bytes as they are", kGbk + "\xFF" + "\0z"s, "text/html; charset=GBK", kGbk + "\xFF"},
        {"header names an unknown charset, even on UTF-8 text", page, "text/html; charset=nonsense", page,
         CharsetSource::ContentType},
        {"header without charset", gbkPage, "text/html", gbkPage, CharsetSource::None},
        {"charset as the type, not a parameter", gbkPage, "charset=utf-8", gbkPage},
        {"space before the header's equals sign", gbkPage, "text/html; charset =utf-8", gbkPage},
        {"page's gbk meta wins over the header", "<meta charset=gbk>" + kGbk, "text/html; charset=utf-8",
         "<meta charset=gbk>" + kGbk, CharsetSource::MetaTag},
        {"page's big5 meta wins over the header", "<meta charset=big5>" + kBig5, "text/html; charset=utf-8",
         "<meta charset=big5>" + kGbk},
        {"page's unknown meta wins over the header", "<meta charset=nonsense>" + kUtf8,
         "text/html; charset=utf-8", "<meta charset=nonsense>" + kUtf8},
    });
}

// Beside the text: the encoding it was decoded from, and the name the page or the header gave.
TEST(ResponseDecodingTest, TellsTheEncodingAndTheNameGiven) {
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::string encoding;
        std::string label;
    };
    const Case cases[] = {
        {"meta", "<meta charset=UTF-8>" + kUtf8, "", "utf-8", "UTF-8"},
        {"meta gb2312: the bytes as they are", "<meta charset=gb2312>" + kGbk, "", "", "gb2312"},
        {"meta unknown", "<meta charset=x-klingon>" + kUtf8, "", "", "x-klingon"},
        {"header", "<p>" + kBig5 + "</p>", "text/html; charset=\"Big5\"", "big5", "Big5"},
        {"header gbk", kGbk, "text/html; charset=gbk", "", "gbk"},
        {"byte-order mark", "\xFE\xFF\x4E\x2D", "", "utf-16be", ""},
        {"json", "{}", "application/json", "utf-8", ""},
        {"utf-8 text", kUtf8, "", "utf-8", ""},
        {"nothing", kGbk, "text/html", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        const DecodedText decoded = decodeResponse(c.body, regex, c.contentType);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.label, c.label);
    }
}

// Without a charset in the page or its header: a byte-order mark, then a JSON type, then text that
// is UTF-8 beyond doubt; otherwise the bytes as they are.
TEST(ResponseDecodingTest, WithoutADeclaredCharsetTheBytesTell) {
    const std::string json = "{\"stock\":\"" + kUtf8 + "\"}";
    const std::string jsonGbk = "{\"stock\":\"" + kGbk + "\"}";
    runCases({
        {"utf-8 page", "<p>" + kUtf8 + "</p>", "", "<p>" + kGbk + "</p>", CharsetSource::Utf8Content},
        {"utf-8 page served as text/html", "<p>" + kUtf8 + kEuroUtf8 + "</p>", "text/html",
         "<p>" + kGbk + "\x80</p>", CharsetSource::Utf8Content},
        {"utf-8 page with a zero byte: decoded whole", "ab" + kUtf8 + "\0cd"s, "", "ab" + kGbk + "\0cd"s,
         CharsetSource::Utf8Content},
        {"utf-8 page with a meta beyond the first 1024 bytes", std::string(1100, 'x') + "<meta>" + kUtf8, "",
         std::string(1100, 'x') + "<meta>" + kGbk, CharsetSource::Utf8Content},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF<p>" + kUtf8 + "\xFF", "", "<p>" + kGbk + "?",
         CharsetSource::ByteOrderMark},
        {"utf-16le byte-order mark", "\xFF\xFE<\0p\0>\0\x2D\x4E\x87\x65"s, "text/html", "<p>" + kGbk,
         CharsetSource::ByteOrderMark},
        {"utf-16be byte-order mark", "\xFE\xFF\x4E\x2D\x65\x87", "", kGbk, CharsetSource::ByteOrderMark},
        {"header charset wins over a byte-order mark", "\xEF\xBB\xBF" + kGbk, "text/plain; charset=gbk",
         "\xEF\xBB\xBF" + kGbk, CharsetSource::ContentType},
        {"json", json, "application/json", jsonGbk, CharsetSource::JsonType},
        {"json in capitals, with a parameter", json, " Application/JSON ;q=1", jsonGbk,
         CharsetSource::JsonType},
        {"a +json type", json, "application/problem+json", jsonGbk, CharsetSource::JsonType},
        {"json cut inside a character is still utf-8", json + "\xE4\xB8", "application/json", jsonGbk + "?",
         CharsetSource::JsonType},
        {"json naming its charset", jsonGbk, "application/json; charset=gbk", jsonGbk,
         CharsetSource::ContentType},
        {"json without a slash is no type", jsonGbk, "+json", jsonGbk, CharsetSource::None},
        {"ascii only", "<p>42</p>", "", "<p>42</p>", CharsetSource::None},
        {"utf-8 cut inside a character is no utf-8", "<p>" + kUtf8 + "\xE4\xB8", "",
         "<p>" + kUtf8 + "\xE4\xB8", CharsetSource::None},
        {"an encoded surrogate is no utf-8", kUtf8 + "\xED\xA0\x80", "", kUtf8 + "\xED\xA0\x80",
         CharsetSource::None},
        // Well-formed two-byte sequences alone are as likely to be GBK: "预约" is D4 A4 D4 BC.
        {"two-byte sequences only stay bytes", "<b>\xD4\xA4\xD4\xBC</b>", "text/plain",
         "<b>\xD4\xA4\xD4\xBC</b>", CharsetSource::None},
    });
}

// A one-character answer in GBK (a stock state, say) is never read as UTF-8, whatever the
// character.
TEST(ResponseDecodingTest, NoSingleGbkCharacterIsTakenForUtf8) {
    RegexObject regex;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string page =
                "<p>" + std::string{static_cast<char>(lead), static_cast<char>(trail)} + "</p>";
            const DecodedText decoded = decodeResponse(page, regex, "text/plain");
            ASSERT_EQ(decoded.source, CharsetSource::None) << std::hex << lead << trail;
            ASSERT_EQ(decoded.text, page);
        }
    }
}

TEST(ResponseDecodingTest, LeavesTheRegexHoldingTheCharsetRun) {
    RegexObject regex;
    ASSERT_TRUE(regex.execute("(x)", "x"));
    decodeResponseText("<meta charset=big5>" + kBig5, regex);
    EXPECT_EQ(regex.subMatchText(1, 1), "big5");
}

}  // namespace
}  // namespace qv
