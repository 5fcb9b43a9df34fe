#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace qv {

class TaskTable;

// The product's home page: the first sample task, the 官网 menu and the about window open it.
inline constexpr const char* kHomePageUrl = "http://www.zelbrin.com/";
// The second sample task watches a public search portal.
inline constexpr const char* kSearchPortalUrl = "https://www.baidu.com/";

// What the window's three setting controls hold. Text is GBK.
struct Settings {
    std::string intervalText = "5";  // 编辑框_sleep, as typed
    bool soundEnabled = true;        // 选择框_声音
    bool saveEnabled = true;         // 选择框_保存
    std::string threadsText = "8";   // 编辑框_threads: checks in flight at once
    // The task table's column widths as the window keeps them ("40,40,240,…"); an empty text is
    // not written, so a file stays as it was until someone sets a width.
    std::string columnWidths;
    // The tray menu's 关闭时留在托盘: closing the window leaves the program running in the tray. Not
    // written while it is off, so a file stays as it was until someone turns it on.
    bool stayInTray = false;
};

// Names in the settings file, GBK: the section of the task in row `row` ("监控-" and the number),
// and the key that stores a column in it (启用, 链接, 关键词, cookie; empty for the serial and
// status columns, which are not stored). The "set" section holds sleep, music, save, threads,
// widths and tray.
std::string taskSectionName(int row);
const std::string& taskKeyName(int column);

// "配置.ini" beside the executable.
std::filesystem::path settingsFilePath(const std::filesystem::path& appDir);

// Fills `settings` and appends the saved tasks to `table` (which holds only its header row), one
// task a task block, even when two blocks have the same name. When nothing of the file's name
// exists, adds the two sample tasks instead, leaves `settings` as it is and returns false. When the
// file exists but cannot be read, `readError` (if given) gets the cause and the table stays empty.
bool loadSettings(const std::filesystem::path& file, Settings& settings, TaskTable& table,
                  std::error_code* readError = nullptr);

// Writes the settings and every task row into the file, keeping the lines the program does not
// own. Task blocks that the next load would read as further tasks are removed, so a deleted task
// does not come back. The file keeps its text form (see Profile) and is replaced whole or not at
// all, through a symbolic link; false when it could not be written, is read-only, or could not be
// read first (it is then left as it is), with the cause in `cause` if given.
bool saveSettings(const std::filesystem::path& file, const Settings& settings, const TaskTable& table,
                  std::error_code* cause = nullptr);

// The two tasks of the first start.
void addSampleTasks(TaskTable& table);

}  // namespace qv
