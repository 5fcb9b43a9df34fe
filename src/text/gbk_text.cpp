#include "text/gbk_text.h"

#include <string.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text/ascii.h"
#include "text/codepage.h"

namespace qv {
namespace {

// Walks character starts forward; used to accept byte-search candidates only where a character
// begins while keeping the whole search linear.
class BoundaryCursor {
public:
    BoundaryCursor(std::string_view text, std::size_t start) : m_text(text), m_pos(start) {}

    bool isStart(std::size_t pos) {
        while (m_pos < pos) m_pos += charLength(m_text, m_pos);
        return m_pos == pos;
    }

private:
    std::string_view m_text;
    std::size_t m_pos;
};

// The character at `pos` is a blank that trimming and space removal take away.
std::size_t blankLength(std::string_view text, std::size_t pos) {
    if (text[pos] == ' ') return 1;
    if (pos + 1 < text.size() && static_cast<unsigned char>(text[pos]) == 0xA1 &&
        static_cast<unsigned char>(text[pos + 1]) == 0xA1) {
        return 2;
    }
    return 0;
}

template <typename Finder>
std::string replaceWith(std::string_view text, std::string_view from, std::string_view to, Finder finder) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit = finder(text, from, pos); hit != npos; hit = finder(text, from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::size_t charLength(std::string_view text, std::size_t pos) {
    return (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from) {
    if (from >= text.size()) return npos;
    if (needle.empty()) return from;
    BoundaryCursor cursor(text, from);
    std::size_t pos = from;
    while (pos + needle.size() <= text.size()) {
        const void* hit = memmem(text.data() + pos, text.size() - pos, needle.data(), needle.size());
        if (hit == nullptr) return npos;
        const std::size_t candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (cursor.isStart(candidate)) return candidate;
        pos = candidate + 1;
    }
    return npos;
}

TextAround textAround(std::string_view text, std::size_t pos, std::size_t length, std::size_t chars) {
    pos = std::min(pos, text.size());
    length = std::min(length, text.size() - pos);
    const auto isWhite = [&text](std::size_t at) { return isAsciiWhitespace(text[at]); };
    // Appends the characters of [from, to), each run of white space as one space.
    const auto collapsed = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t at = from; at < to;) {
            if (isWhite(at)) {
                if (out.empty() || out.back() != ' ') out += ' ';
                ++at;
                continue;
            }
            const std::size_t n = std::min(charLength(text, at), to - at);
            out.append(text.substr(at, n));
            at += n;
        }
        return out;
    };
    // Characters cannot be told apart walking backwards in GBK, so the window before is found by
    // walking forwards and keeping where the last `chars` characters (or white runs) began.
    std::vector<std::size_t> starts(chars + 1, 0);
    std::size_t kept = 0;
    bool inWhite = false;
    for (std::size_t at = 0; at < pos; at += charLength(text, at)) {
        const bool white = isWhite(at);
        if (!(white && inWhite)) starts[kept++ % starts.size()] = at;
        inWhite = white;
    }
    const std::size_t from = kept <= chars ? 0 : starts[(kept - chars) % starts.size()];
    std::size_t to = pos + length;
    inWhite = false;
    for (std::size_t units = 0; to < text.size();) {
        const bool white = isWhite(to);
        if (!(white && inWhite)) {
            if (units == chars) break;
            ++units;
        }
        inWhite = white;
        to += charLength(text, to);
    }
    return {collapsed(from, pos), std::string(text.substr(pos, length)), collapsed(pos + length, to)};
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (from >= text.size()) return npos;
    if (needle.empty()) return from;
    if (needle.size() > text.size() - from) return npos;
    // Candidates are the places of the first byte in either case; like findText, a candidate counts
    // only where a character begins.
    const char first = asciiLower(needle[0]);
    const char firstUpper = asciiUpper(first);
    BoundaryCursor cursor(text, from);
    const std::size_t last = text.size() - needle.size();
    for (std::size_t pos = from; pos <= last; ++pos) {
        const char byte = text[pos];
        if ((byte == first || byte == firstUpper) &&
            equalsNoCaseAscii(text.substr(pos, needle.size()), needle) && cursor.isStart(pos)) {
            return pos;
        }
    }
    return npos;
}

std::size_t findLast(std::string_view text, std::string_view needle, std::size_t before) {
    const std::size_t end = before < text.size() ? before : text.size();
    std::size_t last = npos;
    for (std::size_t hit = findText(text, needle, 0); hit != npos && hit + needle.size() <= end;
         hit = findText(text, needle, hit + charLength(text, hit))) {
        last = hit;
    }
    return last;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    for (std::size_t hit = findText(text, separator, pos); hit != npos;
         hit = findText(text, separator, pos)) {
        pieces.emplace_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    if (pos < text.size()) pieces.emplace_back(text.substr(pos));
    return pieces;
}

std::string removeSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::size_t blank = blankLength(text, pos)) {
            pos += blank;
            continue;
        }
        const std::size_t n = charLength(text, pos);
        out.append(text.substr(pos, n));
        pos += n;
    }
    return out;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t blank = blankLength(text, begin);
        if (blank == 0) break;
        begin += blank;
    }
    std::size_t end = begin;  // end of the last character that is no blank
    for (std::size_t pos = begin; pos < text.size();) {
        const std::size_t blank = blankLength(text, pos);
        const std::size_t n = blank != 0 ? blank : charLength(text, pos);
        pos += n;
        if (blank == 0) end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (std::size_t pos = 0; pos < out.size(); pos += charLength(out, pos)) {
        out[pos] = asciiLower(out[pos]);
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return replaceWith(text, from, to, [](std::string_view t, std::string_view n, std::size_t p) {
        return findText(t, n, p);
    });
}

std::string replaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    return replaceWith(text, from, to, [](std::string_view t, std::string_view n, std::size_t p) {
        return findNoCase(t, n, p);
    });
}

const std::string& truthText(bool value) {
    static const std::string yes = utf8ToGbk("真"), no = utf8ToGbk("假");
    return value ? yes : no;
}

std::string dateTimeText(const CivilTime& time) {
    struct Units {
        std::string year = utf8ToGbk("年"), month = utf8ToGbk("月"), day = utf8ToGbk("日");
        std::string hour = utf8ToGbk("时"), minute = utf8ToGbk("分"), second = utf8ToGbk("秒");
    };
    static const Units u;
    auto n = [](int value) { return std::to_string(value); };
    std::string out = n(time.year) + u.year + n(time.month) + u.month + n(time.day) + u.day;
    if (time.second != 0) {
        out += n(time.hour) + u.hour + n(time.minute) + u.minute + n(time.second) + u.second;
    } else if (time.minute != 0) {
        out += n(time.hour) + u.hour + n(time.minute) + u.minute;
    } else if (time.hour != 0) {
        out += n(time.hour) + u.hour;
    }
    return out;
}

namespace {

// `format` takes the six parts, year first, as "%04d" and five "%02d".
std::string dateTimeDigits(const CivilTime& time, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, time.year, time.month, time.day, time.hour, time.minute,
                  time.second);
    return text;
}

}  // namespace

std::string numericDateTimeText(const CivilTime& time) {
    return dateTimeDigits(time, "%04d-%02d-%02d %02d:%02d:%02d");
}

std::string compactDateTimeText(const CivilTime& time) {
    return dateTimeDigits(time, "%04d%02d%02d-%02d%02d%02d");
}

long long parseInterval(std::string_view text) {
    std::size_t pos = 0;
    // C's isspace: the WHATWG white space and the vertical tab.
    while (pos < text.size() && (isAsciiWhitespace(text[pos]) || text[pos] == '\v')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    long long value = 0;
    for (; pos < text.size() && isAsciiDigit(text[pos]); ++pos) {
        const int digit = text[pos] - '0';
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace qv
