#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversion between the program's GBK (code page 936) byte text and Unicode, as Windows converts
// code page 936: the user-defined byte pairs and the byte 0xFF are private-use characters both
// ways, and a character that GBK lacks is written in its best-fit form where Windows has one. A
// character with neither becomes "?", one beyond the BMP "??"; a malformed input sequence becomes
// U+FFFD on the way in (and so "?" when the target is GBK).
namespace qv {

std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);
std::u16string gbkToUtf16(std::string_view gbk);
std::string utf16ToGbk(std::u16string_view utf16);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// The characters of UTF-8 text, read as strictly as the conversions above read it (no overlong
// forms, surrogates or values past U+10FFFF); nullopt when any sequence is malformed, where the
// conversions would put U+FFFD.
std::optional<std::u32string> utf8ToUtf32(std::string_view utf8);

// The highest character beyond ASCII in `bytes` when they are well-formed UTF-8 (no overlong form,
// surrogate or code point past U+10FFFF), U+0000 when they hold none; empty when they are not
// well-formed.
std::optional<char32_t> highestCharIfUtf8(std::string_view bytes);

// The first character of `utf16` that has neither a GBK nor a best-fit form, so that converting
// the text to GBK would lose it; a lone surrogate is its own code unit. Empty when there is none.
std::optional<char32_t> firstCharWithoutGbkForm(std::u16string_view utf16);

// Decodes `bytes` in the character set that the system converter knows as `converterName` (an
// iconv name such as "BIG5-HKSCS" or "CP932"); each rejected byte becomes U+FFFD. Empty when the
// converter does not know the name.
std::optional<std::u16string> decodeToUtf16(std::string_view bytes, const char* converterName);

}  // namespace qv
