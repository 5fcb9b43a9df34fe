#pragma once

#include <string>

#include "text/gbk_text.h"

namespace qv {

// What a front end hands the push service: a hit, or a task that keeps failing or works again.
// Texts are GBK, as the monitor writes them.
struct PushEvent {
    enum class Kind { hit, failing, recovered };
    Kind kind = Kind::hit;
    CivilTime time;  // local date and time
    int serial = 0;  // the task's 序号
    std::string url;
    std::string found;   // hit: the keywords found, "|" between them
    TextAround context;  // hit: the first keyword found with the text around it
    std::string status;  // failing, recovered: the status cell's text
    std::string cause;   // failing: why the last check failed
    // The task's 推送= text: channel names separated by "|"; empty means every enabled channel,
    // "无" none.
    std::string routing;
};

}  // namespace qv
