#include "web/charset_decoder.h"

#include <algorithm>
#include <array>

#include "text/codepage.h"
#include "web/encoding_labels.h"

namespace qv {
namespace {

struct SystemConverter {
    std::string_view encoding;
    const char* converterName;
};

// The system converter (glibc iconv) that decodes each encoding the way browsers do, or closest.
// Browsers' Big5 is Big5-HKSCS, their Shift_JIS is Windows-31J (CP932), their EUC-KR is the
// Unified Hangul Code (CP949); their KOI8-U holds the Belarusian letters of KOI8-RU.
// clang-format off
constexpr std::array<SystemConverter, 34> kConverters{{
    {"big5", "BIG5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},
    {"gb18030", "GB18030"},
    {"ibm866", "IBM866"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-RU"},
    {"macintosh", "MACINTOSH"},
    {"shift_jis", "CP932"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"windows-874", "CP874"},
    {"x-mac-cyrillic", "MAC-UK"},
}};
// clang-format on

std::string_view withoutPrefix(std::string_view bytes, std::string_view bom) {
    return bytes.substr(0, bom.size()) == bom ? bytes.substr(bom.size()) : bytes;
}

std::u16string decodeUtf16(std::string_view bytes, bool bigEndian) {
    bytes = withoutPrefix(bytes, bigEndian ? std::string_view("\xFE\xFF") : std::string_view("\xFF\xFE"));
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    // A byte left over is a cut-off unit. Lone surrogates become "?" when converted to GBK.
    if (bytes.size() % 2 != 0) units += u'\uFFFD';
    return units;
}

// Bytes 0x80 to 0xFF stand for the private-use characters U+F780 to U+F7FF.
std::u16string decodeUserDefined(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        units += static_cast<char16_t>(b < 0x80 ? b : 0xF780 + b - 0x80);
    }
    return units;
}

}  // namespace

std::optional<std::string> decodeEncodingToGbk(std::string_view bytes, std::string_view encoding) {
    if (encoding == "utf-8") return utf8ToGbk(withoutPrefix(bytes, "\xEF\xBB\xBF"));
    // The program's own code page: valid text comes out unchanged.
    if (encoding == "gbk") return utf16ToGbk(gbkToUtf16(bytes));
    if (encoding == "utf-16le") return utf16ToGbk(decodeUtf16(bytes, false));
    if (encoding == "utf-16be") return utf16ToGbk(decodeUtf16(bytes, true));
    if (encoding == "x-user-defined") return utf16ToGbk(decodeUserDefined(bytes));
    // Labels of encodings that browsers refuse to decode (ISO-2022-KR, HZ, ...) stand for one
    // replacement character, so that no content is read in a wrong encoding.
    if (encoding == "replacement") return bytes.empty() ? std::string() : std::string("?");

    const auto it = std::find_if(kConverters.begin(), kConverters.end(),
                                 [encoding](const SystemConverter& c) { return c.encoding == encoding; });
    if (it == kConverters.end()) return std::nullopt;
    const std::optional<std::u16string> text = decodeToUtf16(bytes, it->converterName);
    if (!text) return std::nullopt;
    return utf16ToGbk(*text);
}

std::optional<std::string> decodeCharsetToGbk(std::string_view bytes, std::string_view label) {
    const std::string_view encoding = encodingForLabel(label);
    if (encoding.empty()) return std::nullopt;
    return decodeEncodingToGbk(bytes, encoding);
}

}  // namespace qv
