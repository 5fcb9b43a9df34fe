#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/gbk_text.h"

// Local calendar arithmetic for task schedules: weekdays, weekly windows and deadlines, all on the
// date and time that the wall clock shows. It knows nothing of daylight-saving shifts: the scheduler
// looks at the clock again whenever it wakes, so a shift costs one more wake, never a wrong check.
namespace qv {

// 1 = Monday … 7 = Sunday.
int weekdayOf(const CivilTime& time);
// Whether the day exists in the proleptic Gregorian calendar (years 1-9999).
bool isValidDate(int year, int month, int day);
// How many seconds lie between two wall-clock readings; negative when `to` comes before `from`.
std::int64_t secondsBetween(const CivilTime& from, const CivilTime& to);
CivilTime addSeconds(const CivilTime& time, std::int64_t seconds);
// Whether `time` is at or after `deadline`.
bool reached(const CivilTime& time, const CivilTime& deadline);
bool sameTime(const CivilTime& a, const CivilTime& b);

inline constexpr int kMinutesPerDay = 24 * 60;

// One weekly window: the days firstDay to lastDay (1 Monday … 7 Sunday; a lastDay before firstDay
// wraps over the week's end, so 7-1 is Sunday and Monday), each open from startMinute to endMinute
// of the day (0-1440). An end at or before the start runs past midnight into the next day, and the
// whole stretch belongs to the day it starts on.
struct WeeklyWindow {
    int firstDay = 1;
    int lastDay = 7;
    int startMinute = 0;
    int endMinute = kMinutesPerDay;
    bool operator==(const WeeklyWindow&) const = default;
};

// Whether any window holds `now`; no windows means any time.
bool windowsOpen(const std::vector<WeeklyWindow>& windows, const CivilTime& now);
// The first moment after `now` at which a window opens (whole minutes); nothing when a window is
// open now or there are none.
std::optional<CivilTime> nextOpening(const std::vector<WeeklyWindow>& windows, const CivilTime& now);

}  // namespace qv
