#include "web/response_decoding.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "text/ascii.h"
#include "text/codepage.h"
#include "text/gbk_text.h"
#include "text/regex_object.h"
#include "web/charset_decoder.h"
#include "web/encoding_labels.h"

namespace qv {
namespace {

constexpr std::size_t kProbeSize = 1024;

// The first charset parameter of a Content-Type value ("text/html; charset=utf-8"), without
// quotes; empty when there is none. Parameter names ignore letter case, as in MIME types.
std::string charsetParameter(std::string_view contentType) {
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos && pos < contentType.size()) {
        ++pos;  // past ';'
        while (pos < contentType.size() && isAsciiBlankOrBreak(contentType[pos])) ++pos;
        const std::size_t nameEnd = contentType.find_first_of(";=", pos);
        if (nameEnd == std::string_view::npos) break;
        const std::string_view name = contentType.substr(pos, nameEnd - pos);
        if (contentType[nameEnd] == ';') {
            pos = nameEnd;
            continue;
        }
        pos = nameEnd + 1;
        std::string value;
        if (pos < contentType.size() && contentType[pos] == '"') {
            for (++pos; pos < contentType.size() && contentType[pos] != '"'; ++pos) {
                if (contentType[pos] == '\\' && pos + 1 < contentType.size()) ++pos;
                value += contentType[pos];
            }
            pos = contentType.find(';', pos);
        } else {
            const std::size_t valueEnd = std::min(contentType.find(';', pos), contentType.size());
            std::string_view raw = contentType.substr(pos, valueEnd - pos);
            while (!raw.empty() && isAsciiBlankOrBreak(raw.back())) raw.remove_suffix(1);
            value = raw;
            pos = valueEnd;
        }
        if (toLowerAscii(name) == "charset" && !value.empty()) return value;
    }
    return {};
}

// The media type of a Content-Type value ("application/json; charset=..." gives
// "application/json"), in small letters.
std::string mediaType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && isAsciiBlankOrBreak(type.front())) type.remove_prefix(1);
    while (!type.empty() && isAsciiBlankOrBreak(type.back())) type.remove_suffix(1);
    return toLowerAscii(type);
}

bool isJsonType(std::string_view contentType) {
    const std::string type = mediaType(contentType);
    return type == "application/json" || (type.ends_with("+json") && type.find('/') != std::string::npos);
}

// An encoding that the body's own first bytes announce; empty when they announce none.
std::string_view byteOrderMarkEncoding(std::string_view body) {
    if (body.starts_with("\xEF\xBB\xBF")) return "utf-8";
    if (body.starts_with("\xFF\xFE")) return "utf-16le";
    if (body.starts_with("\xFE\xFF")) return "utf-16be";
    return {};
}

// Chinese text in UTF-8 is made of three-byte sequences. Requiring one keeps short GBK text (one
// or two characters, as a stock answer may be) from being read as UTF-8: its byte pairs often
// happen to be well-formed two-byte sequences, but seldom three-byte ones.
bool looksLikeUtf8(std::string_view body) {
    const std::optional<char32_t> highest = highestCharIfUtf8(body);
    return highest && *highest >= 0x800;
}

}  // namespace

std::string decodeResponseText(std::string_view body, RegexObject& regex, std::string_view contentType) {
    return decodeResponse(body, regex, contentType).text;
}

DecodedText decodeResponse(std::string_view body, RegexObject& regex, std::string_view contentType) {
    // The bytes up to the first zero byte; looked for only where needed, as pages run to megabytes.
    const auto asBytes = [body](CharsetSource source, std::string_view label = {}) {
        return DecodedText{std::string(body.substr(0, body.find('\0'))), source, {}, std::string(label)};
    };
    const auto decode = [&](std::string_view encoding, CharsetSource source, std::string_view label = {}) {
        // An unknown name gives the bytes as they are, rather than text decoded by a guess.
        if (encoding.empty()) return asBytes(source, label);
        std::optional<std::string> decoded = decodeEncodingToGbk(body, encoding);
        return decoded ? DecodedText{std::move(*decoded), source, std::string(encoding), std::string(label)}
                       : asBytes(source, label);
    };
    std::string_view probe = body.substr(0, kProbeSize);
    probe = probe.substr(0, probe.find('\0'));

    std::string charset;
    if (regex.execute(kMetaCharsetPattern, probe)) charset = regex.subMatchText(1, 1);
    if (!charset.empty()) {
        // Only these two names, as written in small letters, mean the bytes are already ours.
        if (charset == "gbk" || charset == "gb2312") return asBytes(CharsetSource::MetaTag, charset);
        std::string_view encoding = encodingForLabel(charset);
        // A tag readable as single bytes cannot stand in a UTF-16 page; browsers read such a page
        // as UTF-8, and one that names x-user-defined as windows-1252.
        if (encoding == "utf-16le" || encoding == "utf-16be") encoding = "utf-8";
        if (encoding == "x-user-defined") encoding = "windows-1252";
        return decode(encoding, CharsetSource::MetaTag, charset);
    }
    // Without a charset in the page, the server's word is better than none: a UTF-8 page taken as
    // GBK would hide every non-ASCII keyword on it.
    const std::string headerCharset = charsetParameter(contentType);
    if (!headerCharset.empty()) {
        const std::string_view encoding = encodingForLabel(headerCharset);
        return decode(encoding == "gbk" ? std::string_view() : encoding, CharsetSource::ContentType,
                      headerCharset);
    }
    if (const std::string_view encoding = byteOrderMarkEncoding(body); !encoding.empty())
        return decode(encoding, CharsetSource::ByteOrderMark);
    if (isJsonType(contentType)) return decode("utf-8", CharsetSource::JsonType);
    if (looksLikeUtf8(body)) return decode("utf-8", CharsetSource::Utf8Content);
    return asBytes(CharsetSource::None);
}

}  // namespace qv
