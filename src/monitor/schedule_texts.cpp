#include "monitor/schedule_texts.h"

#include <cstdio>

#include "tasks/schedule_calendar.h"
#include "text/codepage.h"

namespace qv {

namespace {

ScheduleTexts buildScheduleTexts() {
    auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
    ScheduleTexts t;
    t.weekdays = {g("周一"), g("周二"), g("周三"), g("周四"), g("周五"), g("周六"), g("周日")};
    t.sleepingPrefix = g("休眠至");
    t.deadlinePassed = g("已过截止时间");
    t.backedOffPrefix = g("退避至");
    t.serverAnswered = g("（服务器返回");
    t.closing = g("）");
    t.monthUnit = g("月");
    t.dayUnit = g("日");
    t.checkingTasks = g("个任务检测中");
    t.nextCheck = g("，下一次");
    return t;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string clockText(const CivilTime& time) { return twoDigits(time.hour) + ":" + twoDigits(time.minute); }

}  // namespace

const ScheduleTexts& scheduleTexts() {
    static const ScheduleTexts instance = buildScheduleTexts();
    return instance;
}

const std::string& weekdayName(int weekday) {
    return scheduleTexts().weekdays[static_cast<std::size_t>((weekday + 6) % 7)];
}

std::string sleepingText(const CivilTime& opening) {
    return scheduleTexts().sleepingPrefix + " " + weekdayName(weekdayOf(opening)) + " " + clockText(opening);
}

std::string backedOffText(const CivilTime& until, const CivilTime& now, int httpStatus) {
    const ScheduleTexts& t = scheduleTexts();
    std::string text = t.backedOffPrefix + " ";
    if (until.year != now.year || until.month != now.month || until.day != now.day) {
        text += std::to_string(until.month) + t.monthUnit + std::to_string(until.day) + t.dayUnit + " ";
    }
    return text + clockText(until) + t.serverAnswered + " " + std::to_string(httpStatus) + t.closing;
}

std::string rhythmText(int inFlight, const std::optional<CivilTime>& nextDue) {
    const ScheduleTexts& t = scheduleTexts();
    std::string text = std::to_string(inFlight) + " " + t.checkingTasks;
    if (nextDue) text += t.nextCheck + " " + clockText(*nextDue) + ":" + twoDigits(nextDue->second);
    return text;
}

}  // namespace qv
