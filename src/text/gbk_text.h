#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text conventions for the program's byte text in code page 936 (GBK).
//
// A lead byte (0x81 to 0xFE) and the byte after it form one character; 0x80 and 0xFF stand alone,
// as in code page 936. Every search steps one character at a time, so a match begins only where a
// character begins. Positions are 0-based byte offsets; `npos` means "not found". Functions taking
// a start position expect it to be the start of a character (0, or a position returned by an
// earlier search plus a needle length).
namespace qv {

inline constexpr std::size_t npos = std::string_view::npos;

// The bytes that begin a two-byte character when another byte follows them; every routine that
// steps over characters asks isLeadByte, and a scan over many bytes at once may use the range.
inline constexpr unsigned char kFirstLeadByte = 0x81;
inline constexpr unsigned char kLastLeadByte = 0xFE;
constexpr bool isLeadByte(unsigned char byte) { return byte >= kFirstLeadByte && byte <= kLastLeadByte; }

// Length in bytes of the character that starts at `pos` (1, or 2 for a lead byte with a successor).
std::size_t charLength(std::string_view text, std::size_t pos);

// First occurrence of `needle` that starts on a character at or after `from`. An empty needle is
// found at `from` when `from` lies inside a non-empty text.
std::size_t findText(std::string_view text, std::string_view needle, std::size_t from = 0);

// As findText, with the ASCII letters compared without case; every other byte must match exactly.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// Last occurrence of `needle` that starts on a character and lies wholly before `before`.
std::size_t findLast(std::string_view text, std::string_view needle, std::size_t before = npos);

inline bool contains(std::string_view text, std::string_view needle) {
    return findText(text, needle) != npos;
}

// Splits at every `separator`: empty pieces between two separators and before a leading one are
// kept, a separator at the very end makes no empty last piece, and the empty text gives no pieces.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Removes every ASCII space and full-width space (0xA1 0xA1); tabs and line breaks stay.
std::string removeSpaces(std::string_view text);

// Trims ASCII spaces and full-width spaces at both ends.
std::string trim(std::string_view text);

// Lower-cases A-Z only; the trail byte of a double-byte character is never changed.
std::string toLowerAscii(std::string_view text);

// Replaces every occurrence, left to right, without overlaps, stepping over double-byte characters.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string replaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

// A stretch of text with one place in it marked, each part GBK.
struct TextAround {
    std::string before;
    std::string match;
    std::string after;
};

// The `length` bytes at `pos` (a character start) with up to `chars` characters on either side.
// A run of ASCII white space, line breaks included, counts and shows as one space, so the
// indentation of a page does not fill the window.
TextAround textAround(std::string_view text, std::size_t pos, std::size_t length, std::size_t chars);

// "真" or "假" in GBK.
const std::string& truthText(bool value);

struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "%d年%d月%d日" followed by "%d时%d分%d秒", "%d时%d分", "%d时" or nothing, as the seconds, the
// minutes or the hour are the last part that is not zero. GBK.
std::string dateTimeText(const CivilTime& time);

// "YYYY-MM-DD HH:MM:SS", as logs and records write a time.
std::string numericDateTimeText(const CivilTime& time);
// "YYYYMMDD-HHMMSS": the same in digits alone, as file names start, so that they sort by time.
std::string compactDateTimeText(const CivilTime& time);

// C atoi over an interval text: leading ASCII white space skipped, an optional sign, then the
// decimal digits up to the first other character; no number gives 0. Saturates instead of
// overflowing.
long long parseInterval(std::string_view text);

}  // namespace qv
