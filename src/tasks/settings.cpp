#include "tasks/settings.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "tasks/profile.h"
#include "tasks/task_options.h"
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
    for (std::size_t index = 0; index < sections.size(); ++index) {
        if (!isTaskBlock(sections[index])) continue;
        // From the block's own lines: a second block of an earlier name is a task of its own.
        auto block = std::make_shared<const ProfileSection>(profile.section(index));
        const int row = table.addTask();
        table.setCellText(row, kSerial, std::to_string(row));
        for (const TaskKey& key : kTaskKeys) {
            const std::string value = block->read(taskKeyName(key.column));
            if (TaskTable::isCheckColumn(key.column)) {
                if (readFlag(value, false)) table.setCellChecked(row, key.column, true);
            } else {
                table.setCellText(row, key.column, value);
            }
        }
        TaskOptions options;
        for (const TaskOptionKey& key : taskOptionKeys())
            options.set(key.option, block->read(taskOptionName(key.option)));
        table.setTaskOptions(row, std::move(options));
        // The block goes with the task: its keys unknown to this version follow it to its next number.
        table.setStoredBlock(row, std::move(block));
    }
    return true;
}

namespace {

// The block the task is saved in: the one it came from with the values of this run, or a new one.
// A value that reads as it did stays byte for byte; an option the task does not have is added to
// no block that lacks it.
ProfileSection taskBlock(const StoredTask& task, int row) {
    ProfileSection block = task.block ? *task.block : ProfileSection(taskSectionName(row));
    block.rename(taskSectionName(row));
    for (const TaskKey& key : kTaskKeys) {
        const std::string& name = taskKeyName(key.column);
        if (TaskTable::isCheckColumn(key.column)) {
            const bool checked = key.column == kEnabled ? task.enabled : task.useCookie;
            // "1" and "真" both tick nothing and everything respectively; only a change is written.
            if (!block.has(name) || readFlag(block.read(name), false) != checked) {
                block.write(name, truthText(checked));
            }
        } else {
            block.write(name, key.column == kUrl ? task.url : task.keywords);
        }
    }
    for (const TaskOptionKey& key : taskOptionKeys()) {
        const std::string& value = task.options[key.option];
        const std::string& name = taskOptionName(key.option);
        if (!value.empty() || block.has(name)) block.write(name, value);
    }
    return block;
}

}  // namespace

bool saveSettings(const std::filesystem::path& file, const Settings& settings, const TaskTable& table,
                  std::error_code* cause) {
    Profile profile = Profile::load(file);
    // Like a write the platform refuses: the settings of this run are lost, the file's are not.
    if (profile.unreadable()) {
        if (cause != nullptr) *cause = profile.readError();
        return false;
    }
    for (const SetKey& key : kSetKeys) {
        const std::string current = profile.read(kSetSection, key.name);
        if (key.flag != nullptr) {
            const bool on = settings.*key.flag;
            const bool present = profile.has(kSetSection, key.name);
            // A flag that reads as it is keeps its line, whatever word the file uses for it.
            if (present && readFlag(current, !key.flagStartsClear) == on) continue;
            if (key.flagStartsClear && !on && !present) continue;
            profile.write(kSetSection, key.name, truthText(on));
            continue;
        }
        const std::string& value = settings.*key.text;
        if (key.addedOnlyWhenNot != nullptr && value == key.addedOnlyWhenNot && current.empty()) continue;
        profile.write(kSetSection, key.name, value);
    }
    const std::vector<StoredTask> tasks = table.storedTasks();
    const int taskCount = static_cast<int>(tasks.size());
    removeForeignTaskBlocks(profile, taskCount);
    // The blocks 1..k kept in place take their tasks; the rest are appended in order.
    const std::vector<std::string> names = profile.sectionNames();
    int row = 1;
    for (std::size_t index = 0; index < names.size() && row <= taskCount; ++index) {
        if (names[index] != taskSectionName(row)) continue;
        profile.replaceBlock(index, taskBlock(tasks[row - 1], row));
        ++row;
    }
    for (; row <= taskCount; ++row) profile.appendBlock(taskBlock(tasks[row - 1], row));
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
