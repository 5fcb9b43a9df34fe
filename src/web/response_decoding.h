#pragma once

#include <string>
#include <string_view>

namespace qv {

class RegexObject;

// The pattern whose first group is the charset that a meta tag names; caseless, over the first
// 1024 bytes of the page.
inline constexpr std::string_view kMetaCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// The rule that chose how a response's text was decoded, in the order the rules are tried.
enum class CharsetSource {
    MetaTag,        // a meta tag in the first 1024 bytes names a charset
    ContentType,    // the charset parameter of the Content-Type header
    ByteOrderMark,  // the body starts with a UTF-8, UTF-16LE or UTF-16BE byte-order mark
    JsonType,       // Content-Type application/json or */*+json, which is UTF-8 by definition
    Utf8Content,    // the body is well-formed UTF-8 and holds a character from U+0800 up
    None,           // nothing: the bytes are taken as GBK as they are
};

struct DecodedText {
    std::string text;  // GBK
    CharsetSource source = CharsetSource::None;
    std::string encoding;  // what `text` was decoded from ("utf-8", "big5"); empty: the bytes as they are
    std::string label;     // the charset name that the meta tag or the header gave, as written
};

// Turns body bytes into GBK text by the first of these rules that applies: the charset that a
// meta tag in the first 1024 bytes names; the charset parameter of `contentType` (the response's
// Content-Type value); a byte-order mark; a JSON media type; text that is well-formed UTF-8 with a
// character from U+0800 up. Where none applies, and where the charset named is GBK itself or
// unknown, the text is the bytes up to the first zero byte as they are.
DecodedText decodeResponse(std::string_view body, RegexObject& regex, std::string_view contentType = {});

// The text of decodeResponse.
std::string decodeResponseText(std::string_view body, RegexObject& regex, std::string_view contentType = {});

}  // namespace qv
