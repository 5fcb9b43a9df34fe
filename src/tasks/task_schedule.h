#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/schedule_calendar.h"
#include "text/gbk_text.h"

// A task's own rhythm as its block in 配置.ini keeps it (间隔=, 时段=, 截止=): what each text means,
// and why a text is refused. Pure functions over GBK text, shared by loading, the task-settings
// table and the dialog. Full-width digits, letters and punctuation (１０ｓ, ０８：００，；) read as
// their ASCII forms, since a Chinese input method types them.
//
//   间隔  seconds ("90"), or a number with a unit: 10s, 5m, 2h (also 秒, 分, 分钟, 小时); 5 s to 30 days.
//   时段  weekly windows separated by ";": "1-5 08:00-18:00;6-7 10:00-12:00". Days 1-7 are Monday
//         to Sunday, local time; one day ("6 09:00-12:00"), a range that wraps ("7-1"), several
//         stretches of one day range separated by "," ("1-5 08:00-12:00,14:00-18:00"), days alone
//         ("6-7", the whole day) or times alone ("08:00-18:00", every day). A stretch that ends at
//         or before its start ("22:00-02:00") runs past midnight and belongs to the day it starts
//         on; "00:00-24:00" is the whole day.
//   截止  "2026-12-31 18:00" (seconds and "/" between the date's parts allowed): from that moment on
//         the task is over. A date alone ("2026-12-31") lets the task run through that whole day:
//         it is over at the midnight that ends it, since "until the 31st" includes the 31st.
namespace qv {

inline constexpr std::chrono::seconds kShortestTaskInterval{5};
inline constexpr std::chrono::seconds kLongestTaskInterval{30 * 24 * 3600};

struct TaskSchedule {
    std::optional<std::chrono::seconds> interval;  // none: the task follows the global 检测间隔
    std::vector<WeeklyWindow> windows;             // none: any time
    std::optional<CivilTime> deadline;             // the first moment at which the task is over
};
bool operator==(const TaskSchedule& a, const TaskSchedule& b);

// What an accepted text means, or why (GBK, for the user) it was refused.
template <class T>
struct ScheduleValue {
    T value{};
    std::string refusal;  // empty when accepted
    bool accepted() const { return refusal.empty(); }
};

// The checks of what the user types. An empty (or blank) text is accepted and means none.
ScheduleValue<std::optional<std::chrono::seconds>> checkTaskInterval(std::string_view text);
ScheduleValue<std::vector<WeeklyWindow>> checkTaskWindows(std::string_view text);
ScheduleValue<std::optional<CivilTime>> checkTaskDeadline(std::string_view text);

// The three values as the settings file holds them. A file written by hand is read as far as it
// can be: an interval below 5 s is read as 5 s and one above 30 days as 30 days; any other text
// the checks refuse is read as absent (the global rhythm, any time, no deadline).
TaskSchedule readTaskSchedule(std::string_view intervalText, std::string_view windowsText,
                              std::string_view deadlineText);

// The key names in a task's block, GBK: 间隔, 时段, 截止.
struct TaskScheduleKeys {
    std::string interval;
    std::string windows;
    std::string deadline;
};
const TaskScheduleKeys& taskScheduleKeys();

}  // namespace qv
