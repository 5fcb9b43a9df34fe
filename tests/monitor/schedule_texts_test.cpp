#include "monitor/schedule_texts.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

TEST(ScheduleTexts, StatusAndStatusBarTexts) {
    const CivilTime monday{2026, 12, 14, 8, 0, 0};
    const CivilTime sunday{2026, 12, 20, 23, 59, 0};
    struct Case {
        const char* name;
        std::string text;
        const char* want;
    };
    const Case cases[] = {
        {"asleep until Monday", sleepingText(monday), "休眠至 周一 08:00"},
        {"asleep until Sunday", sleepingText(sunday), "休眠至 周日 23:59"},
        {"backed off today", backedOffText(CivilTime{2026, 12, 14, 10, 42, 30}, monday, 429),
         "退避至 10:42（服务器返回 429）"},
        {"backed off past midnight", backedOffText(CivilTime{2026, 12, 15, 0, 5, 0}, monday, 503),
         "退避至 12月15日 00:05（服务器返回 503）"},
        {"checks in flight and the next", rhythmText(3, CivilTime{2026, 12, 14, 10, 42, 5}),
         "3 个任务检测中，下一次 10:42:05"},
        {"nothing due", rhythmText(0, std::nullopt), "0 个任务检测中"},
        {"past its deadline", scheduleTexts().deadlinePassed, "已过截止时间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkToUtf8(c.text), c.want);
    }
    const char* names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    for (int day = 1; day <= 7; ++day) EXPECT_EQ(gbkToUtf8(weekdayName(day)), names[day - 1]);
}

}  // namespace
}  // namespace qv
