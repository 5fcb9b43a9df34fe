#include "tasks/settings.h"

#include <array>
#include <string_view>
#include <vector>

#include "tasks/profile.h"
#include "tasks/task_table.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

// A stored flag reads back as its default unless the file holds the one word that flips it: the
// "set" boxes start checked and only "假" clears them, task boxes start clear and only "真" ticks them.
bool readFlag(const std::string& value, bool defaultChecked) {
    return defaultChecked ? value != truthText(false) : value == truthText(true);
}

constexpr const char* kSetSection = "set";

// The "set" keys: load and save both walk this table. A key holds either a text or a flag.
struct SetKey {
    const char* name;
    std::string Settings::*text;
    bool Settings::*flag;
    // A key that a file without it leaves at this value is not added, so a save without edits
    // leaves such a file as it was.
    const char* addedOnlyWhenNot = nullptr;
    // A flag that starts clear: only "真" sets it, and a file without it gets it only once it is set.
    bool flagStartsClear = false;
};
constexpr SetKey kSetKeys[] = {
    {"sleep", &Settings::intervalText, nullptr},      {"music", nullptr, &Settings::soundEnabled},
    {"save", nullptr, &Settings::saveEnabled},        {"threads", &Settings::threadsText, nullptr, "8"},
    {"widths", &Settings::columnWidths, nullptr, ""}, {"tray", nullptr, &Settings::stayInTray, nullptr, true},
};

// The keys of one task block, each bound to its column; check-box columns hold flags. The names
// are UTF-8 here and GBK in the file.
struct TaskKey {
    const char* nameUtf8;
    int column;
};
constexpr TaskKey kTaskKeys[] = {
    {"启用", kEnabled},
    {"链接", kUrl},
    {"关键词", kKeywords},
    {"cookie", kUseCookie},
};

const std::string& taskSectionPrefix() {
    static const std::string prefix = utf8ToGbk("监控-");
    return prefix;
}

bool isTaskBlock(std::string_view name) {
    const std::string& prefix = taskSectionPrefix();
    return name.substr(0, prefix.size()) == prefix;
}

// Keeps the blocks "监控-1" … "监控-n" that stand in ascending order from the top; every other task
// block would come back as a further task (or shift the rows) on the next load. The writes that
// follow append any missing task block at the end, so the file ends up with exactly n in order.
void removeForeignTaskBlocks(Profile& profile, int taskCount) {
    const std::vector<std::string> names = profile.sectionNames();
    std::vector<std::size_t> stale;
    int expected = 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!isTaskBlock(names[i])) continue;
        if (expected <= taskCount && names[i] == taskSectionName(expected)) {
            ++expected;
        } else {
            stale.push_back(i);
        }
    }
    for (auto it = stale.rbegin(); it != stale.rend(); ++it) profile.removeBlock(*it);
}

}  // namespace

std::string taskSectionName(int row) { return taskSectionPrefix() + std::to_string(row); }

const std::string& taskKeyName(int column) {
    // Converted once: a load reads them for every task.
    static const auto names = [] {
        std::array<std::string, kColumnCount> gbk;
        for (const TaskKey& key : kTaskKeys) gbk[key.column] = utf8ToGbk(key.nameUtf8);
        return gbk;
    }();
    static const std::string none;
    return column >= 0 && column < kColumnCount ? names[column] : none;
}

std::filesystem::path settingsFilePath(const std::filesystem::path& appDir) {
    return appDir / std::filesystem::path(u8"配置.ini");
}

bool loadSettings(const std::filesystem::path& file, Settings& settings, TaskTable& table,
                  std::error_code* readError) {
    bool exists = false;
    const Profile profile = Profile::load(file, &exists);
    if (readError != nullptr) *readError = profile.readError();
    if (!exists) {
        addSampleTasks(table);
        return false;
    }
    for (const SetKey& key : kSetKeys) {
        const std::string value = profile.read(kSetSection, key.name);
        if (key.text != nullptr) settings.*key.text = value;
        if (key.flag != nullptr) settings.*key.flag = readFlag(value, !key.flagStartsClear);
    }
    const std::vector<std::string> sections = profile.sectionNames();
    for (std::size_t block = 0; block < sections.size(); ++block) {
        if (!isTaskBlock(sections[block])) continue;
        const int row = table.addTask();
        table.setCellText(row, kSerial, std::to_string(row));
        for (const TaskKey& key : kTaskKeys) {
            // From the block's own lines: a second block of an earlier name is a task of its own.
            const std::string value = profile.readBlock(block, taskKeyName(key.column));
            if (TaskTable::isCheckColumn(key.column)) {
                if (readFlag(value, false)) table.setCellChecked(row, key.column, true);
            } else {
                table.setCellText(row, key.column, value);
            }
        }
    }
    return true;
}

bool saveSettings(const std::filesystem::path& file, const Settings& settings, const TaskTable& table,
                  std::error_code* cause) {
    Profile profile = Profile::load(file);
    // Like a write the platform refuses: the settings of this run are lost, the file's are not.
    if (profile.unreadable()) {
        if (cause != nullptr) *cause = profile.readError();
        return false;
    }
    for (const SetKey& key : kSetKeys) {
        const std::string value = key.text != nullptr ? settings.*key.text : truthText(settings.*key.flag);
        if (key.addedOnlyWhenNot != nullptr && value == key.addedOnlyWhenNot &&
            profile.read(kSetSection, key.name).empty()) {
            continue;
        }
        if (key.flagStartsClear && !(settings.*key.flag) && profile.read(kSetSection, key.name).empty())
            continue;
        profile.write(kSetSection, key.name, value);
    }
    const int taskCount = table.rowCount() - 1;
    removeForeignTaskBlocks(profile, taskCount);
    for (int row = 1; row <= taskCount; ++row) {
        const std::string section = taskSectionName(row);
        for (const TaskKey& key : kTaskKeys) {
            const std::string value = TaskTable::isCheckColumn(key.column)
                                          ? truthText(table.cellChecked(row, key.column))
                                          : table.cellText(row, key.column);
            profile.write(section, taskKeyName(key.column), value);
        }
    }
    const std::error_code error = profile.saveWithCause(file);
    if (cause != nullptr) *cause = error;
    return !error;
}

void addSampleTasks(TaskTable& table) {
    struct Sample {
        const char* url;
        const char* keywordsUtf8;
    };
    const Sample samples[] = {
        {kHomePageUrl, "Zelbrin|Zelbrin软件|关键词3"},
        {kSearchPortalUrl, "百度|关键词2"},
    };
    for (const Sample& sample : samples) {
        const int row = table.addTask();
        table.setCellChecked(row, kEnabled, true);
        table.setCellText(row, kUrl, sample.url);
        table.setCellText(row, kKeywords, utf8ToGbk(sample.keywordsUtf8));
    }
}

}  // namespace qv
