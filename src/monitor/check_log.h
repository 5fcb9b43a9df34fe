#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "text/gbk_text.h"

namespace qv {

// What one check came to, for the log.
struct CheckEvent {
    CivilTime time;       // local time of the outcome
    int serial = 0;       // the task's serial when it was checked
    std::string address;  // GBK, as the cell held it
    std::string outcome;  // GBK, the status text the check wrote
    std::string cause;    // GBK, the line that says why; empty when there is none
};

// Where the check cycle writes down every check's outcome. Called on the checking thread; an
// implementation is thread-safe, returns without waiting for the UI and fails silently.
class CheckLog {
public:
    virtual ~CheckLog() = default;
    virtual void record(const CheckEvent& event) = 0;
};

// The log folder under the program's folder: "日志".
const std::filesystem::path& logFolder();

// A file a day, "<folder>/YYYY-MM-DD.log" after the event's local date, in UTF-8 with one line an
// event: "YYYY-MM-DD HH:MM:SS<TAB>#serial<TAB>address<TAB>outcome<TAB>cause". The folder is made
// when a day's file is first opened; at that moment the day files dated more than `keepDays` days
// before that day are removed.
std::shared_ptr<CheckLog> makeDailyCheckLog(std::filesystem::path folder, int keepDays = 30);

}  // namespace qv
