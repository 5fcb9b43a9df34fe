#pragma once

#include <cstdint>
#include <string>

#include "text/gbk_text.h"

// What the monitor writes into status cells and what the status bar shows of a run, each held once
// as GBK bytes. The status a task row starts with ("初始") belongs to the task table.
namespace qv {

struct StatusTexts {
    // Status cell.
    std::string normal;                 // 正常
    std::string failurePrefix;          // 异常：
    std::string noCookieFile;           // 异常：无cookie文件
    std::string cookieNotRegularFile;   // 异常：cookie文件不是普通文件
    std::string cookieTooLarge;         // 异常：cookie文件超过64KB
    std::string cookieMoreThanOneLine;  // 异常：cookie文件只能有一行
    std::string cookieUnreadable;       // 异常：cookie文件无法读取
    std::string keywordsFound;          // 出现关键词：
    std::string checkFailed;            // 异常：检测出错, when the program failed in the check itself
    std::string internalCause;          // 原因：程序内部错误, its cause
    // Check log.
    std::string hitRecordFailed;  // 命中记录未写入：, before why a hit's record line is missing
    // Status bar.
    std::string elapsedPrefix;    // 运行时长：
    std::string lastCheckPrefix;  // 最近检测：
    std::string minutesUnit;      // 分钟
    std::string secondsUnit;      // 秒
    std::string none;             // 无, before the first pass or pause of a run
    std::string checking;         // 检测中, while a pass runs
};

// Built once, on first use, from the UTF-8 literals in status_texts.cpp.
const StatusTexts& statusTexts();

// "运行时长：" with the whole minutes of `seconds`, or the seconds below one minute.
std::string elapsedText(std::int64_t seconds);

// "最近检测：" with the date and time of `time`.
std::string lastCheckText(const CivilTime& time);

// "检测中 37/200": `done` of the `total` checks of the pass under way have ended.
std::string passProgressText(int done, int total);

}  // namespace qv
