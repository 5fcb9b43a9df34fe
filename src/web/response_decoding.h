#pragma once

#include <string>
#include <string_view>

namespace qv {

class RegexObject;

// The pattern whose first group is the charset that a meta tag names; caseless, over the first
// 1024 bytes of the page.
inline constexpr std::string_view kMetaCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// Turns body bytes into GBK text by the charset that a meta tag in the first 1024 bytes names;
// when the page names none, by the charset parameter of `contentType` (the response's
// Content-Type value) if it names one; otherwise the bytes up to the first zero byte as they are.
std::string decodeResponseText(std::string_view body, RegexObject& regex, std::string_view contentType = {});

}  // namespace qv
