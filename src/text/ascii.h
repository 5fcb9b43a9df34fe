#pragma once

#include <string_view>

// ASCII character classes and comparisons for protocol and file-format text: schemes, header
// names, charset labels, INI keys. A byte above 0x7F is never a letter, digit or blank here, so
// the trail byte of a GBK character is left alone.
namespace qv {

inline bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Space and tab: the blanks around INI keys and values and around header names and values.
inline bool isAsciiBlank(char c) { return c == ' ' || c == '\t'; }
// Blanks and the two line-break bytes: the white space of HTTP fields.
inline bool isAsciiBlankOrBreak(char c) { return isAsciiBlank(c) || c == '\r' || c == '\n'; }
// The white space of the WHATWG standards: blanks, line breaks and form feed.
inline bool isAsciiWhitespace(char c) { return isAsciiBlankOrBreak(c) || c == '\f'; }

// Same length and the same bytes once A-Z are lower-cased.
bool equalsNoCaseAscii(std::string_view a, std::string_view b);
// `text` begins with `prefix`, A-Z compared without case.
bool startsWithNoCaseAscii(std::string_view text, std::string_view prefix);

// Without the blanks (space, tab) at both ends.
std::string_view trimBlanks(std::string_view text);
// Without the WHATWG white space at both ends.
std::string_view trimAsciiWhitespace(std::string_view text);

}  // namespace qv
