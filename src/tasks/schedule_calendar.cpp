#include "tasks/schedule_calendar.h"

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr int kMinutesPerWeek = 7 * kMinutesPerDay;

sys_days dayOf(const CivilTime& time) {
    return sys_days{std::chrono::year{time.year} / time.month / time.day};
}

sys_seconds toSeconds(const CivilTime& time) {
    return dayOf(time) + std::chrono::hours{time.hour} + std::chrono::minutes{time.minute} +
           std::chrono::seconds{time.second};
}

CivilTime fromSeconds(sys_seconds at) {
    const sys_days day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{at - day};
    return CivilTime{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()),
                     static_cast<int>(clock.seconds().count())};
}

// The minute of the week, Monday 00:00 being 0.
int minuteOfWeek(const CivilTime& time) {
    return (weekdayOf(time) - 1) * kMinutesPerDay + time.hour * 60 + time.minute;
}

int windowLength(const WeeklyWindow& window) {
    const int length = window.endMinute - window.startMinute;
    return length > 0 ? length : length + kMinutesPerDay;
}

// Calls `visit(start)` with the minute of the week at which each day's stretch of `window` opens.
template <class Visit>
void forEachOpening(const WeeklyWindow& window, Visit&& visit) {
    const int days = (window.lastDay - window.firstDay + 7) % 7 + 1;
    for (int i = 0; i < days; ++i) {
        const int day = (window.firstDay - 1 + i) % 7;
        visit(day * kMinutesPerDay + window.startMinute);
    }
}

}  // namespace

int weekdayOf(const CivilTime& time) {
    return static_cast<int>(std::chrono::weekday{dayOf(time)}.iso_encoding());
}

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return std::chrono::year_month_day{std::chrono::year{year} / month / day}.ok();
}

std::int64_t secondsBetween(const CivilTime& from, const CivilTime& to) {
    return (toSeconds(to) - toSeconds(from)).count();
}

CivilTime addSeconds(const CivilTime& time, std::int64_t seconds) {
    return fromSeconds(toSeconds(time) + std::chrono::seconds{seconds});
}

bool reached(const CivilTime& time, const CivilTime& deadline) { return secondsBetween(deadline, time) >= 0; }

bool sameTime(const CivilTime& a, const CivilTime& b) { return secondsBetween(a, b) == 0; }

bool windowsOpen(const std::vector<WeeklyWindow>& windows, const CivilTime& now) {
    if (windows.empty()) return true;
    const int minute = minuteOfWeek(now);
    for (const WeeklyWindow& window : windows) {
        const int length = windowLength(window);
        bool open = false;
        forEachOpening(window, [&](int start) {
            // Counted forwards from the opening, so a stretch past Sunday midnight reaches Monday.
            open = open || (minute - start + kMinutesPerWeek) % kMinutesPerWeek < length;
        });
        if (open) return true;
    }
    return false;
}

std::optional<CivilTime> nextOpening(const std::vector<WeeklyWindow>& windows, const CivilTime& now) {
    if (windowsOpen(windows, now)) return std::nullopt;
    const int minute = minuteOfWeek(now);
    int soonest = kMinutesPerWeek;
    for (const WeeklyWindow& window : windows) {
        forEachOpening(window, [&](int start) {
            // Never 0: a window opening in this very minute would be open now.
            soonest = std::min(soonest, (start - minute + kMinutesPerWeek) % kMinutesPerWeek);
        });
    }
    CivilTime whole = now;
    whole.second = 0;
    return addSeconds(whole, static_cast<std::int64_t>(soonest) * 60);
}

}  // namespace qv
