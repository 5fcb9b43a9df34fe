#include "tasks/task_schedule.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/ascii.h"
#include "text/codepage.h"

namespace qv {

namespace {

struct Refusals {
    std::string intervalForm;
    std::string intervalTooShort;
    std::string intervalTooLong;
    std::string segmentBefore;  // 时段第
    std::string segmentAfter;   // 段：
    std::string windowForm;
    std::string windowDays;
    std::string windowTime;
    std::string windowEmpty;
    std::string deadlineForm;
    std::string deadlineDate;
    std::string deadlineTime;
};

const Refusals& refusals() {
    static const Refusals texts = [] {
        auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
        Refusals r;
        r.intervalForm = g("间隔应为秒数，或数字加单位，如 10s、5m、2h");
        r.intervalTooShort = g("间隔至少5秒");
        r.intervalTooLong = g("间隔最多30天");
        r.segmentBefore = g("时段第");
        r.segmentAfter = g("段：");
        r.windowForm = g("应如 1-5 08:00-18:00，多段用分号隔开");
        r.windowDays = g("星期应为1到7（1是周一，7是周日）");
        r.windowTime = g("时间应在00:00到24:00之间");
        r.windowEmpty = g("开始与结束时间相同");
        r.deadlineForm = g("截止时间应如 2026-12-31 18:00 或 2026-12-31");
        r.deadlineDate = g("截止日期不存在");
        r.deadlineTime = g("截止时刻应在00:00到23:59之间");
        return r;
    }();
    return texts;
}

// Full-width ASCII forms (GBK row 0xA3), the ideographic space and the wave dash as an input method
// types them, turned into ASCII; everything else stays as it is.
std::string halfWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (isLeadByte(lead) && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                out += static_cast<char>(trail - 0x80);
            } else if (lead == 0xA1 && trail == 0xA1) {
                out += ' ';
            } else if (lead == 0xA1 && trail == 0xAB) {
                out += '~';
            } else {
                out.append(text.substr(i, 2));
            }
            i += 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Reads `count` digits (at least `least`, at most `most`) from the front of `text`.
bool takeNumber(std::string_view& text, std::size_t least, std::size_t most, long long& value) {
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && n < most && isAsciiDigit(text[n])) value = value * 10 + (text[n++] - '0');
    if (n < least) return false;
    text.remove_prefix(n);
    return true;
}

bool takeChar(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text.front()) == std::string_view::npos) return false;
    text.remove_prefix(1);
    return true;
}

// ---- 间隔

enum class IntervalKind { absent, malformed, tooShort, tooLong, ok };
struct RawInterval {
    IntervalKind kind = IntervalKind::absent;
    std::chrono::seconds seconds{0};
};

long long unitSeconds(std::string_view unit) {
    std::string lower;
    for (const char c : unit) lower += asciiLower(c);
    static const std::array<std::pair<std::string, long long>, 9> units = {{
        {"", 1},
        {"s", 1},
        {"m", 60},
        {"min", 60},
        {"h", 3600},
        {utf8ToGbk("秒"), 1},
        {utf8ToGbk("分"), 60},
        {utf8ToGbk("分钟"), 60},
        {utf8ToGbk("小时"), 3600},
    }};
    for (const auto& [name, seconds] : units) {
        if (lower == name) return seconds;
    }
    return 0;
}

RawInterval readInterval(std::string_view typed) {
    const std::string text = halfWidth(typed);
    std::string_view rest = trimBlanks(text);
    if (rest.empty()) return {};
    // Held at 10^12, more than 30 days in any unit and far from overflowing when multiplied.
    constexpr long long kCeiling = 1'000'000'000'000;
    long long number = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && isAsciiDigit(rest[digits]); ++digits) {
        number = std::min(kCeiling, number * 10 + (rest[digits] - '0'));
    }
    if (digits == 0) return {IntervalKind::malformed, {}};
    rest.remove_prefix(digits);
    const long long unit = unitSeconds(trimBlanks(rest));
    if (unit == 0) return {IntervalKind::malformed, {}};
    const std::chrono::seconds seconds{number * unit};
    if (seconds < kShortestTaskInterval) return {IntervalKind::tooShort, seconds};
    if (seconds > kLongestTaskInterval) return {IntervalKind::tooLong, seconds};
    return {IntervalKind::ok, seconds};
}

// ---- 时段

enum class WindowFault { none, form, days, time, empty };

// "H:MM" as a minute of the day; 24:00 only as the end of a stretch.
WindowFault takeClock(std::string_view text, bool asEnd, int& minute) {
    long long hours = 0;
    long long minutes = 0;
    if (!takeNumber(text, 1, 2, hours) || !takeChar(text, ":") || !takeNumber(text, 2, 2, minutes) ||
        !text.empty()) {
        return WindowFault::form;
    }
    const bool endOfDay = asEnd && hours == 24 && minutes == 0;
    if (!endOfDay && (hours > 23 || minutes > 59)) return WindowFault::time;
    minute = static_cast<int>(hours * 60 + minutes);
    return WindowFault::none;
}

WindowFault takeDays(std::string_view text, int& first, int& last) {
    long long a = 0;
    long long b = 0;
    if (!takeNumber(text, 1, 2, a)) return WindowFault::form;
    b = a;
    if (takeChar(text, "-~") && !takeNumber(text, 1, 2, b)) return WindowFault::form;
    if (!text.empty()) return WindowFault::form;
    if (a < 1 || a > 7 || b < 1 || b > 7) return WindowFault::days;
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return WindowFault::none;
}

WindowFault takeStretch(std::string_view text, WeeklyWindow& window) {
    const std::size_t dash = text.find_first_of("-~");
    if (dash == std::string_view::npos) return WindowFault::form;
    if (const WindowFault f = takeClock(text.substr(0, dash), false, window.startMinute);
        f != WindowFault::none) {
        return f;
    }
    if (const WindowFault f = takeClock(text.substr(dash + 1), true, window.endMinute);
        f != WindowFault::none) {
        return f;
    }
    return window.startMinute == window.endMinute ? WindowFault::empty : WindowFault::none;
}

std::vector<std::string_view> words(std::string_view text, std::string_view separators) {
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

WindowFault takeSegment(std::string_view segment, std::vector<WeeklyWindow>& windows) {
    const std::vector<std::string_view> parts = words(segment, " \t");
    if (parts.empty() || parts.size() > 2) return WindowFault::form;
    WeeklyWindow days;
    std::string_view stretches;
    if (parts.size() == 2) {
        if (const WindowFault f = takeDays(parts[0], days.firstDay, days.lastDay); f != WindowFault::none)
            return f;
        stretches = parts[1];
    } else if (parts[0].find(':') != std::string_view::npos) {
        stretches = parts[0];
    } else {
        const WindowFault f = takeDays(parts[0], days.firstDay, days.lastDay);
        if (f == WindowFault::none) windows.push_back(days);
        return f;
    }
    const std::vector<std::string_view> pieces = words(stretches, ",");
    if (pieces.empty() || stretches.back() == ',') return WindowFault::form;
    for (const std::string_view piece : pieces) {
        WeeklyWindow window = days;
        if (const WindowFault f = takeStretch(piece, window); f != WindowFault::none) return f;
        windows.push_back(window);
    }
    return WindowFault::none;
}

// ---- 截止

enum class DeadlineFault { none, form, date, time };

DeadlineFault readDeadline(std::string_view typed, std::optional<CivilTime>& deadline) {
    const std::string text = halfWidth(typed);
    std::string_view rest = trimBlanks(text);
    deadline.reset();
    if (rest.empty()) return DeadlineFault::none;
    long long year = 0;
    long long month = 0;
    long long day = 0;
    if (!takeNumber(rest, 4, 4, year) || !takeChar(rest, "-/") || !takeNumber(rest, 1, 2, month) ||
        !takeChar(rest, "-/") || !takeNumber(rest, 1, 2, day)) {
        return DeadlineFault::form;
    }
    CivilTime at{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0};
    const std::string_view clock = trimBlanks(rest);
    if (clock.empty()) {
        if (!isValidDate(at.year, at.month, at.day)) return DeadlineFault::date;
        deadline = addSeconds(at, 24 * 3600);
        return DeadlineFault::none;
    }
    if (clock.size() == rest.size()) return DeadlineFault::form;  // no blank between date and time
    rest = clock;
    long long hours = 0;
    long long minutes = 0;
    long long seconds = 0;
    if (!takeNumber(rest, 1, 2, hours) || !takeChar(rest, ":") || !takeNumber(rest, 2, 2, minutes)) {
        return DeadlineFault::form;
    }
    if (takeChar(rest, ":") && !takeNumber(rest, 2, 2, seconds)) return DeadlineFault::form;
    if (!rest.empty()) return DeadlineFault::form;
    if (!isValidDate(at.year, at.month, at.day)) return DeadlineFault::date;
    if (hours > 23 || minutes > 59 || seconds > 59) return DeadlineFault::time;
    at.hour = static_cast<int>(hours);
    at.minute = static_cast<int>(minutes);
    at.second = static_cast<int>(seconds);
    deadline = at;
    return DeadlineFault::none;
}

}  // namespace

bool operator==(const TaskSchedule& a, const TaskSchedule& b) {
    const bool sameDeadline = a.deadline.has_value() == b.deadline.has_value() &&
                              (!a.deadline || sameTime(*a.deadline, *b.deadline));
    return a.interval == b.interval && a.windows == b.windows && sameDeadline;
}

ScheduleValue<std::optional<std::chrono::seconds>> checkTaskInterval(std::string_view text) {
    const RawInterval raw = readInterval(text);
    const Refusals& r = refusals();
    switch (raw.kind) {
        case IntervalKind::absent:
            return {};
        case IntervalKind::malformed:
            return {{}, r.intervalForm};
        case IntervalKind::tooShort:
            return {{}, r.intervalTooShort};
        case IntervalKind::tooLong:
            return {{}, r.intervalTooLong};
        case IntervalKind::ok:
            break;
    }
    return {raw.seconds, {}};
}

ScheduleValue<std::vector<WeeklyWindow>> checkTaskWindows(std::string_view typed) {
    const std::string text = halfWidth(typed);
    ScheduleValue<std::vector<WeeklyWindow>> result;
    const std::vector<std::string_view> segments = words(text, ";");
    int number = 0;
    for (const std::string_view segment : segments) {
        const std::string_view trimmed = trimBlanks(segment);
        if (trimmed.empty()) continue;
        ++number;
        const WindowFault fault = takeSegment(trimmed, result.value);
        if (fault == WindowFault::none) continue;
        const Refusals& r = refusals();
        const std::string& why = fault == WindowFault::days    ? r.windowDays
                                 : fault == WindowFault::time  ? r.windowTime
                                 : fault == WindowFault::empty ? r.windowEmpty
                                                               : r.windowForm;
        return {{}, r.segmentBefore + std::to_string(number) + r.segmentAfter + why};
    }
    return result;
}

ScheduleValue<std::optional<CivilTime>> checkTaskDeadline(std::string_view text) {
    ScheduleValue<std::optional<CivilTime>> result;
    const Refusals& r = refusals();
    switch (readDeadline(text, result.value)) {
        case DeadlineFault::none:
            return result;
        case DeadlineFault::form:
            return {{}, r.deadlineForm};
        case DeadlineFault::date:
            return {{}, r.deadlineDate};
        case DeadlineFault::time:
            return {{}, r.deadlineTime};
    }
    return {{}, r.deadlineForm};
}

TaskSchedule readTaskSchedule(std::string_view intervalText, std::string_view windowsText,
                              std::string_view deadlineText) {
    TaskSchedule schedule;
    const RawInterval interval = readInterval(intervalText);
    switch (interval.kind) {
        case IntervalKind::ok:
            schedule.interval = interval.seconds;
            break;
        case IntervalKind::tooShort:
            schedule.interval = kShortestTaskInterval;
            break;
        case IntervalKind::tooLong:
            schedule.interval = kLongestTaskInterval;
            break;
        case IntervalKind::absent:
        case IntervalKind::malformed:
            break;
    }
    if (ScheduleValue windows = checkTaskWindows(windowsText); windows.accepted()) {
        schedule.windows = std::move(windows.value);
    }
    if (const ScheduleValue deadline = checkTaskDeadline(deadlineText); deadline.accepted()) {
        schedule.deadline = deadline.value;
    }
    return schedule;
}

const TaskScheduleKeys& taskScheduleKeys() {
    static const TaskScheduleKeys keys{utf8ToGbk("间隔"), utf8ToGbk("时段"), utf8ToGbk("截止")};
    return keys;
}

}  // namespace qv
