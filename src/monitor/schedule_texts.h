#pragma once

#include <array>
#include <optional>
#include <string>

#include "text/gbk_text.h"

// What the scheduler writes into status cells and what the status bar shows of its rhythm, each
// held once as GBK bytes. Beside status_texts.h until the two are folded together.
namespace qv {

struct ScheduleTexts {
    std::array<std::string, 7> weekdays;  // 周一 … 周日
    std::string sleepingPrefix;           // 休眠至, before the next opening of a task's windows
    std::string deadlinePassed;           // 已过截止时间
    std::string backedOffPrefix;          // 退避至, before the end of a back-off
    std::string serverAnswered;           // （服务器返回, before the status code
    std::string closing;                  // ）
    std::string monthUnit;                // 月
    std::string dayUnit;                  // 日
    std::string checkingTasks;            // 个任务检测中, after the number of checks in flight
    std::string nextCheck;                // ，下一次, before the time of the next check
};

// Built once, on first use, from the UTF-8 literals in schedule_texts.cpp.
const ScheduleTexts& scheduleTexts();

// 周一 … 周日 for 1 … 7.
const std::string& weekdayName(int weekday);

// "休眠至 周一 08:00": the task waits for its window, which opens at `opening`.
std::string sleepingText(const CivilTime& opening);

// "退避至 10:42（服务器返回 429）"; with the date ("退避至 12月14日 10:42（…）") when `until` is not on
// the day of `now`.
std::string backedOffText(const CivilTime& until, const CivilTime& now, int httpStatus);

// "3 个任务检测中，下一次 10:42:05", or without the second part when nothing is due.
std::string rhythmText(int inFlight, const std::optional<CivilTime>& nextDue);

}  // namespace qv
