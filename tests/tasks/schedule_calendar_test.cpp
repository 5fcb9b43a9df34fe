#include "tasks/schedule_calendar.h"

#include <gtest/gtest.h>

#include "tasks/task_schedule.h"
#include "text/codepage.h"

namespace qv {
namespace {

// 2026-12-14 is a Monday.
CivilTime at(int day, int hour, int minute, int second = 0) {
    return CivilTime{2026, 12, day, hour, minute, second};
}

std::vector<WeeklyWindow> windows(const char* utf8) {
    const ScheduleValue checked = checkTaskWindows(utf8ToGbk(utf8));
    EXPECT_TRUE(checked.accepted()) << gbkToUtf8(checked.refusal);
    return checked.value;
}

TEST(ScheduleCalendar, Weekdays) {
    struct Case {
        CivilTime time;
        int want;
    };
    const Case cases[] = {
        {at(14, 0, 0), 1},
        {at(18, 23, 59), 5},
        {at(20, 12, 0), 7},
        {at(21, 0, 0), 1},
        {CivilTime{2024, 2, 29, 0, 0, 0}, 4},
        {CivilTime{1970, 1, 1, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(numericDateTimeText(c.time));
        EXPECT_EQ(weekdayOf(c.time), c.want);
    }
}

TEST(ScheduleCalendar, ArithmeticCrossesMonthsYearsAndLeapDays) {
    EXPECT_EQ(numericDateTimeText(addSeconds(at(31, 23, 59, 30), 30)), "2027-01-01 00:00:00");
    EXPECT_EQ(numericDateTimeText(addSeconds(CivilTime{2024, 2, 28, 12, 0, 0}, 24 * 3600)),
              "2024-02-29 12:00:00");
    EXPECT_EQ(numericDateTimeText(addSeconds(CivilTime{2024, 3, 1, 0, 0, 0}, -1)), "2024-02-29 23:59:59");
    EXPECT_EQ(secondsBetween(at(14, 8, 0), at(21, 8, 0)), 7 * 24 * 3600);
    EXPECT_EQ(secondsBetween(at(21, 8, 0), at(14, 8, 0)), -7 * 24 * 3600);
    EXPECT_TRUE(reached(at(31, 18, 0), at(31, 18, 0)));
    EXPECT_FALSE(reached(at(31, 17, 59, 59), at(31, 18, 0)));
    EXPECT_TRUE(isValidDate(2024, 2, 29));
    EXPECT_FALSE(isValidDate(2026, 2, 29));
    EXPECT_FALSE(isValidDate(2026, 4, 31));
}

TEST(ScheduleCalendar, WindowsOpenAndTheNextOpening) {
    struct Case {
        const char* name;
        const char* windows;
        CivilTime now;
        std::optional<CivilTime> next;  // none: open now
    };
    const Case cases[] = {
        {"before the first opening of the week", "1-5 08:00-18:00", at(14, 7, 59, 30), at(14, 8, 0)},
        {"at the opening", "1-5 08:00-18:00", at(14, 8, 0), std::nullopt},
        {"the last second", "1-5 08:00-18:00", at(18, 17, 59, 59), std::nullopt},
        {"the end belongs to no window", "1-5 08:00-18:00", at(18, 18, 0), at(21, 8, 0)},
        {"over the weekend", "1-5 08:00-18:00", at(19, 12, 0), at(21, 8, 0)},
        {"the night of the day it starts on", "5 22:00-02:00", at(19, 1, 59), std::nullopt},
        {"that night ends", "5 22:00-02:00", at(19, 2, 0), at(25, 22, 0)},
        {"later that same day", "5 22:00-02:00", at(18, 21, 0), at(18, 22, 0)},
        {"Sunday night runs into Monday", "7 22:00-02:00", at(21, 1, 0), std::nullopt},
        {"days that wrap: Sunday", "7-1 10:00-12:00", at(20, 11, 0), std::nullopt},
        {"days that wrap: Monday", "7-1 10:00-12:00", at(21, 11, 0), std::nullopt},
        {"days that wrap: Tuesday waits for Sunday", "7-1 10:00-12:00", at(15, 11, 0), at(20, 10, 0)},
        {"the sooner of two segments", "1-5 08:00-18:00;6-7 10:00-12:00", at(18, 19, 0), at(19, 10, 0)},
        {"between two stretches of a day", "1-5 08:00-12:00,14:00-18:00", at(15, 13, 0), at(15, 14, 0)},
        {"a whole day", "6", at(19, 0, 0), std::nullopt},
        {"a week of whole days", "1-7", at(16, 3, 0), std::nullopt},
        {"no windows: any time", "", at(16, 3, 0), std::nullopt},
        {"a week ahead", "1 08:00-09:00", at(14, 9, 0), at(21, 8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WeeklyWindow> w = windows(c.windows);
        EXPECT_EQ(windowsOpen(w, c.now), !c.next);
        const std::optional<CivilTime> next = nextOpening(w, c.now);
        ASSERT_EQ(next.has_value(), c.next.has_value());
        if (next) {
            EXPECT_EQ(numericDateTimeText(*next), numericDateTimeText(*c.next));
        }
    }
}

}  // namespace
}  // namespace qv
