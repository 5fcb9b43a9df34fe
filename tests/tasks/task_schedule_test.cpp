#include "tasks/task_schedule.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

using std::chrono::seconds;

std::string g(const char* utf8) { return utf8ToGbk(utf8); }

TEST(TaskSchedule, IntervalTexts) {
    struct Case {
        const char* name;
        const char* typed;  // UTF-8, handed over as GBK
        std::optional<long long> want;
        const char* refusal;  // UTF-8; empty when accepted
    };
    const Case cases[] = {
        {"empty: the global rhythm", "", std::nullopt, ""},
        {"blanks: the global rhythm", "  ", std::nullopt, ""},
        {"seconds without a unit", "90", 90, ""},
        {"seconds", "10s", 10, ""},
        {"minutes", "5m", 300, ""},
        {"hours", "2h", 7200, ""},
        {"capital unit", "5M", 300, ""},
        {"min", "3min", 180, ""},
        {"blanks around and between", " 10 s ", 10, ""},
        {"full-width as an input method types it", "１０ｓ", 10, ""},
        {"秒", "30秒", 30, ""},
        {"分钟", "5分钟", 300, ""},
        {"分", "5分", 300, ""},
        {"小时", "2小时", 7200, ""},
        {"the shortest", "5", 5, ""},
        {"the longest", "720h", 720 * 3600, ""},
        {"leading zeros", "0005", 5, ""},
        {"below 5 s", "4", std::nullopt, "间隔至少5秒"},
        {"zero", "0s", std::nullopt, "间隔至少5秒"},
        {"beyond 30 days", "721h", std::nullopt, "间隔最多30天"},
        {"digits beyond any bound", "99999999999999999999", std::nullopt, "间隔最多30天"},
        {"letters", "abc", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"unknown unit", "5x", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"days are no unit", "2d", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"a sign", "-5", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"a fraction", "1.5h", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"two numbers", "5 5", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
        {"a unit alone", "s", std::nullopt, "间隔应为秒数，或数字加单位，如 10s、5m、2h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleValue checked = checkTaskInterval(g(c.typed));
        EXPECT_EQ(checked.refusal, g(c.refusal));
        EXPECT_EQ(checked.value.has_value(), c.want.has_value());
        if (checked.value && c.want) {
            EXPECT_EQ(checked.value->count(), *c.want);
        }
    }
}

TEST(TaskSchedule, AFileIsReadAsFarAsItCanBe) {
    struct Case {
        const char* name;
        const char* interval;
        const char* windows;
        const char* deadline;
        std::optional<long long> wantInterval;
        std::size_t wantWindows;
        bool wantDeadline;
    };
    const Case cases[] = {
        {"all three", "10m", "1-5 08:00-18:00", "2026-12-31", 600, 1, true},
        {"nothing", "", "", "", std::nullopt, 0, false},
        {"an interval below 5 s is 5 s", "1", "", "", 5, 0, false},
        {"one above 30 days is 30 days", "9999h", "", "", 30 * 24 * 3600, 0, false},
        {"unreadable texts are absent", "soon", "weekdays", "tomorrow", std::nullopt, 0, false},
        {"one bad window drops them all", "", "1-5 08:00-18:00;9 10:00-12:00", "", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskSchedule schedule = readTaskSchedule(g(c.interval), g(c.windows), g(c.deadline));
        EXPECT_EQ(schedule.interval.has_value(), c.wantInterval.has_value());
        if (schedule.interval && c.wantInterval) {
            EXPECT_EQ(schedule.interval->count(), *c.wantInterval);
        }
        EXPECT_EQ(schedule.windows.size(), c.wantWindows);
        EXPECT_EQ(schedule.deadline.has_value(), c.wantDeadline);
    }
}

TEST(TaskSchedule, WindowTexts) {
    using W = WeeklyWindow;
    struct Case {
        const char* name;
        const char* typed;
        std::vector<WeeklyWindow> want;
    };
    const Case cases[] = {
        {"two segments", "1-5 08:00-18:00;6-7 10:00-12:00", {W{1, 5, 480, 1080}, W{6, 7, 600, 720}}},
        {"one day", "6 09:00-12:00", {W{6, 6, 540, 720}}},
        {"days that wrap, past midnight", "7-1 22:00-02:00", {W{7, 1, 1320, 120}}},
        {"two stretches of one day range",
         "1-5 08:00-12:00,14:00-18:00",
         {W{1, 5, 480, 720}, W{1, 5, 840, 1080}}},
        {"days alone: the whole day", "6-7", {W{6, 7, 0, 1440}}},
        {"times alone: every day", "8:00-18:00", {W{1, 7, 480, 1080}}},
        {"the whole day", "00:00-24:00", {W{1, 7, 0, 1440}}},
        {"a wave dash", "1~5 08:00~18:00", {W{1, 5, 480, 1080}}},
        {"full width",
         "１－５　０８：００－１８：００；６　１０：００－１２：００",
         {W{1, 5, 480, 1080}, W{6, 6, 600, 720}}},
        {"empty segments and blanks", " ; 1-5  08:00-18:00 ;; ", {W{1, 5, 480, 1080}}},
        {"nothing: any time", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleValue checked = checkTaskWindows(g(c.typed));
        EXPECT_EQ(checked.refusal, "");
        EXPECT_EQ(checked.value, c.want);
    }
}

TEST(TaskSchedule, WindowRefusalsNameTheSegment) {
    struct Case {
        const char* name;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"day 8", "8 08:00-18:00", "时段第1段：星期应为1到7（1是周一，7是周日）"},
        {"day 0", "0-5 08:00-18:00", "时段第1段：星期应为1到7（1是周一，7是周日）"},
        {"hour 25", "1-5 25:00-26:00", "时段第1段：时间应在00:00到24:00之间"},
        {"minute 60", "1-5 08:60-09:00", "时段第1段：时间应在00:00到24:00之间"},
        {"24:00 only ends a stretch", "24:00-08:00", "时段第1段：时间应在00:00到24:00之间"},
        {"24:30", "1 08:00-24:30", "时段第1段：时间应在00:00到24:00之间"},
        {"empty stretch", "1-5 08:00-08:00", "时段第1段：开始与结束时间相同"},
        {"hours without minutes", "1-5 8-18", "时段第1段：应如 1-5 08:00-18:00，多段用分号隔开"},
        {"the second segment", "1-5 08:00-18:00;x", "时段第2段：应如 1-5 08:00-18:00，多段用分号隔开"},
        {"empty segments are not counted", ";;1 08:00-09:00;;6 9:00",
         "时段第2段：应如 1-5 08:00-18:00，多段用分号隔开"},
        {"three words", "1-5 08:00-12:00 14:00-18:00", "时段第1段：应如 1-5 08:00-18:00，多段用分号隔开"},
        {"a comma at the end", "1-5 08:00-12:00,", "时段第1段：应如 1-5 08:00-18:00，多段用分号隔开"},
        {"a day list", "1,3 08:00-12:00", "时段第1段：应如 1-5 08:00-18:00，多段用分号隔开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleValue checked = checkTaskWindows(g(c.typed));
        EXPECT_EQ(gbkToUtf8(checked.refusal), c.refusal);
        EXPECT_TRUE(checked.value.empty());
    }
}

TEST(TaskSchedule, DeadlineTexts) {
    struct Case {
        const char* name;
        const char* typed;
        std::optional<CivilTime> want;
        const char* refusal;
    };
    const Case cases[] = {
        {"date and time", "2026-12-31 18:00", CivilTime{2026, 12, 31, 18, 0, 0}, ""},
        {"a date alone runs through that day", "2026-12-31", CivilTime{2027, 1, 1, 0, 0, 0}, ""},
        {"the end of a leap day", "2024-02-29", CivilTime{2024, 3, 1, 0, 0, 0}, ""},
        {"slashes, short parts", "2026/2/3 8:05", CivilTime{2026, 2, 3, 8, 5, 0}, ""},
        {"seconds", "2026-12-31 18:00:30", CivilTime{2026, 12, 31, 18, 0, 30}, ""},
        {"full width", "２０２６－１２－３１　１８：００", CivilTime{2026, 12, 31, 18, 0, 0}, ""},
        {"nothing", "", std::nullopt, ""},
        {"30 February", "2026-02-30", std::nullopt, "截止日期不存在"},
        {"month 13", "2026-13-01 08:00", std::nullopt, "截止日期不存在"},
        {"24:00", "2026-12-31 24:00", std::nullopt, "截止时刻应在00:00到23:59之间"},
        {"a T between", "2026-12-31T18:00", std::nullopt, "截止时间应如 2026-12-31 18:00 或 2026-12-31"},
        {"day first", "31.12.2026", std::nullopt, "截止时间应如 2026-12-31 18:00 或 2026-12-31"},
        {"an hour alone", "2026-12-31 18", std::nullopt, "截止时间应如 2026-12-31 18:00 或 2026-12-31"},
        {"a two-digit year", "26-12-31", std::nullopt, "截止时间应如 2026-12-31 18:00 或 2026-12-31"},
        {"words after it", "2026-12-31 18:00 noon", std::nullopt,
         "截止时间应如 2026-12-31 18:00 或 2026-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduleValue checked = checkTaskDeadline(g(c.typed));
        EXPECT_EQ(gbkToUtf8(checked.refusal), c.refusal);
        ASSERT_EQ(checked.value.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(numericDateTimeText(*checked.value), numericDateTimeText(*c.want));
        }
    }
}

TEST(TaskSchedule, KeyNames) {
    EXPECT_EQ(gbkToUtf8(taskScheduleKeys().interval), "间隔");
    EXPECT_EQ(gbkToUtf8(taskScheduleKeys().windows), "时段");
    EXPECT_EQ(gbkToUtf8(taskScheduleKeys().deadline), "截止");
}

TEST(TaskSchedule, EqualityComparesDeadlinesByTime) {
    TaskSchedule a;
    a.deadline = CivilTime{2026, 12, 31, 18, 0, 0};
    TaskSchedule b = a;
    EXPECT_TRUE(a == b);
    b.deadline->second = 1;
    EXPECT_FALSE(a == b);
    b.deadline.reset();
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace qv
