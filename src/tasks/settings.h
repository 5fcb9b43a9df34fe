#pragma once

#include <filesystem>
#include <string>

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
    // The task table's column widths as the window keeps them ("40,40,240,…"); an empty text is
    // not written, so a file stays as it was until someone sets a width.
    std::string columnWidths;
};

// "配置.ini" beside the executable.
std::filesystem::path settingsFilePath(const std::filesystem::path& appDir);

// Fills `settings` and appends the saved tasks to `table` (which holds only its header row). When
// nothing of the file's name exists, adds the two sample tasks instead, leaves `settings` as it is
// and returns false.
bool loadSettings(const std::filesystem::path& file, Settings& settings, TaskTable& table);

// Writes the settings and every task row into the file, keeping the lines the program does not
// own. Task blocks that the next load would read as further tasks are removed, so a deleted task
// does not come back. The file is replaced whole or not at all; false when it could not be written,
// or could not be read first (it is then left as it is).
bool saveSettings(const std::filesystem::path& file, const Settings& settings, const TaskTable& table);

// The two tasks of the first start.
void addSampleTasks(TaskTable& table);

}  // namespace qv
