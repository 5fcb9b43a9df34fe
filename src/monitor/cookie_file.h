#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tasks/task_table.h"

namespace qv {

// Why a task's cookie file is not sent.
enum class CookieFileFault {
    none,
    missing,          // no such file (or a dangling link)
    notRegularFile,   // a folder, a FIFO, a device: reading it could block or never end
    tooLarge,         // more than kCookieFileLimit bytes
    moreThanOneLine,  // a CR or LF inside the text would add request header lines
    unreadable,       // open or read failed
};

// The most a cookie file may hold.
inline constexpr std::size_t kCookieFileLimit = 64 * 1024;

struct CookieFile {
    CookieFileFault fault = CookieFileFault::none;
    std::string text;  // what goes into the Cookie line, when fault is none
    int error = 0;     // errno of a failed open or read
};

// "cookie/N.txt" under the program's folder: the cookie file of the task with serial `row`.
std::filesystem::path cookieFilePath(const std::filesystem::path& appDir, int row);

// Reads the cookie text of one task: a regular file (links followed) of at most 64 KB, cut at its
// first zero byte, without one line break at its end, and holding no other CR or LF.
CookieFile readCookieFile(const std::filesystem::path& path);

// The cookie file of `task` where the task stands now, read under the table's lock so that a delete
// cannot renumber the files meanwhile; nothing once the task is gone.
std::optional<CookieFile> readTaskCookieFile(const TaskTable& table, const TaskSnapshot& task,
                                             const std::filesystem::path& appDir);

// The status cell text of a fault ("异常：…"); empty for none.
const std::string& cookieFaultStatus(CookieFileFault fault);

}  // namespace qv
