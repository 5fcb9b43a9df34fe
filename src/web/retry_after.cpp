#include "web/retry_after.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/ascii.h"

namespace qv {

namespace {

using namespace std::chrono;

// About ten years: far beyond any bound a caller puts on a wait, far from overflowing a duration.
constexpr seconds kLongestWait{10LL * 366 * 24 * 3600};

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isAsciiDigit(c)) return false;
    }
    return true;
}

long long number(std::string_view digits) {
    long long value = 0;
    for (const char c : digits) value = std::min<long long>(value * 10 + (c - '0'), kLongestWait.count());
    return value;
}

int monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (equalsNoCaseAscii(name, months[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool isDayName(std::string_view name) {
    if (name.size() < 3) return false;
    for (const char c : name) {
        if (!isAsciiUpper(c) && !isAsciiLower(c)) return false;
    }
    return true;
}

// "HH:MM:SS" as seconds of the day.
std::optional<seconds> timeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    const std::string_view h = text.substr(0, 2);
    const std::string_view m = text.substr(3, 2);
    const std::string_view s = text.substr(6, 2);
    if (!allDigits(h) || !allDigits(m) || !allDigits(s)) return std::nullopt;
    // 60 is a leap second, which the date still names.
    if (number(h) > 23 || number(m) > 59 || number(s) > 60) return std::nullopt;
    return hours{number(h)} + minutes{number(m)} + seconds{number(s)};
}

std::vector<std::string_view> tokens(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::optional<sys_seconds> dateTime(long long yearNumber, std::string_view monthName,
                                    std::string_view dayDigits, std::string_view clock) {
    const int month = monthNumber(monthName);
    const std::optional<seconds> time = timeOfDay(clock);
    if (month == 0 || !time || !allDigits(dayDigits) || dayDigits.size() > 2) return std::nullopt;
    const year_month_day date{year{static_cast<int>(yearNumber)} / month /
                              static_cast<int>(number(dayDigits))};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + *time;
}

std::optional<sys_seconds> httpDate(std::string_view text, system_clock::time_point now) {
    const std::vector<std::string_view> parts = tokens(text, " ,-");
    if (parts.size() == 6 && isDayName(parts[0]) && (parts[5] == "GMT" || parts[5] == "UTC")) {
        // IMF-fixdate, or RFC 850 with its two-digit year.
        const std::string_view yearDigits = parts[3];
        if (!allDigits(yearDigits) || (yearDigits.size() != 4 && yearDigits.size() != 2)) return std::nullopt;
        long long fullYear = number(yearDigits);
        if (yearDigits.size() == 2) {
            // A year more than 50 years ahead is the last past year with those digits (RFC 9110).
            const int thisYear = static_cast<int>(year_month_day{floor<days>(now)}.year());
            fullYear += thisYear / 100 * 100;
            if (fullYear > thisYear + 50) fullYear -= 100;
        }
        return dateTime(fullYear, parts[2], parts[1], parts[4]);
    }
    if (parts.size() == 5 && isDayName(parts[0]) && allDigits(parts[4]) && parts[4].size() == 4) {
        // asctime: "Sun Nov  6 08:49:37 1994".
        return dateTime(number(parts[4]), parts[1], parts[2], parts[3]);
    }
    return std::nullopt;
}

}  // namespace

std::optional<seconds> parseRetryAfter(std::string_view value, system_clock::time_point now) {
    const std::string_view text = trimBlanks(value);
    if (allDigits(text)) return seconds{number(text)};
    const std::optional<sys_seconds> at = httpDate(text, now);
    if (!at) return std::nullopt;
    const seconds wait = duration_cast<seconds>(*at - now);
    return std::clamp(wait, seconds{0}, kLongestWait);
}

std::optional<seconds> retryAfterInHeaders(std::string_view headerBlock, system_clock::time_point now) {
    constexpr std::string_view name = "Retry-After";
    std::size_t start = headerBlock.find("\r\n");  // the status line is no header
    while (start != std::string_view::npos) {
        start += 2;
        const std::size_t end = headerBlock.find("\r\n", start);
        const std::string_view line =
            headerBlock.substr(start, end == std::string_view::npos ? end : end - start);
        if (startsWithNoCaseAscii(line, name)) {
            const std::string_view rest = trimBlanks(line.substr(name.size()));
            if (!rest.empty() && rest.front() == ':') return parseRetryAfter(rest.substr(1), now);
        }
        start = end;
    }
    return std::nullopt;
}

}  // namespace qv
