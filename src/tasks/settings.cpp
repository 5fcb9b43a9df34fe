#include "tasks/settings.h"

#include <string_view>
#include <vector>

#include "tasks/profile.h"
#include "tasks/task_table.h"
#include "text/codepage.h"
#include "text/gbk_text.h"
#include "text/texts.h"

namespace qv {
namespace {

// A stored flag reads back as its default unless the file holds the one word that flips it: the
// "set" boxes start checked and only "假" clears them, task boxes start clear and only "真" ticks them.
bool readFlag(const std::string& value, bool defaultChecked) {
    return defaultChecked ? value != texts().no : value == texts().yes;
}

// The "set" keys: load and save both walk this table. A key holds either a text or a flag; an
// optional key is written only when it holds some text.
struct SetKey {
    std::string Texts::*name;
    std::string Settings::*text;
    bool Settings::*flag;
    bool optional = false;
};
constexpr SetKey kSetKeys[] = {
    {&Texts::sleepKey, &Settings::intervalText, nullptr},
    {&Texts::musicKey, nullptr, &Settings::soundEnabled},
    {&Texts::saveKey, nullptr, &Settings::saveEnabled},
    {&Texts::widthsKey, &Settings::columnWidths, nullptr, true},
};

// The keys of one task block, each bound to its column; check-box columns hold flags.
struct TaskKey {
    std::string Texts::*name;
    int column;
};
constexpr TaskKey kTaskKeys[] = {
    {&Texts::enabledKey, kEnabled},
    {&Texts::urlKey, kUrl},
    {&Texts::keywordsKey, kKeywords},
    {&Texts::cookieKey, kUseCookie},
};

bool isTaskBlock(std::string_view name) {
    const std::string& prefix = texts().taskSectionPrefix;
    return name.substr(0, prefix.size()) == prefix;
}

std::string taskSection(int row) { return texts().taskSectionPrefix + std::to_string(row); }

// Keeps the blocks "监控-1" … "监控-n" that stand in ascending order from the top; every other task
// block would come back as a further task (or shift the rows) on the next load. The writes that
// follow append any missing task block at the end, so the file ends up with exactly n in order.
void removeForeignTaskBlocks(Profile& profile, int taskCount) {
    const std::vector<std::string> names = profile.sectionNames();
    std::vector<std::size_t> stale;
    int expected = 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!isTaskBlock(names[i])) continue;
        if (expected <= taskCount && names[i] == taskSection(expected)) {
            ++expected;
        } else {
            stale.push_back(i);
        }
    }
    for (auto it = stale.rbegin(); it != stale.rend(); ++it) profile.removeBlock(*it);
}

}  // namespace

std::filesystem::path settingsFilePath(const std::filesystem::path& appDir) {
    return appDir / std::filesystem::path(u8"配置.ini");
}

bool loadSettings(const std::filesystem::path& file, Settings& settings, TaskTable& table) {
    bool exists = false;
    const Profile profile = Profile::load(file, &exists);
    if (!exists) {
        addSampleTasks(table);
        return false;
    }
    const Texts& t = texts();
    for (const SetKey& key : kSetKeys) {
        const std::string value = profile.read(t.setSection, t.*key.name);
        if (key.text != nullptr) settings.*key.text = value;
        if (key.flag != nullptr) settings.*key.flag = readFlag(value, true);
    }
    for (const std::string& section : profile.sectionNames()) {
        if (!isTaskBlock(section)) continue;
        const int row = table.addTask();
        table.setCellText(row, kSerial, std::to_string(row));
        for (const TaskKey& key : kTaskKeys) {
            const std::string value = profile.read(section, t.*key.name);
            if (TaskTable::isCheckColumn(key.column)) {
                if (readFlag(value, false)) table.setCellChecked(row, key.column, true);
            } else {
                table.setCellText(row, key.column, value);
            }
        }
    }
    return true;
}

bool saveSettings(const std::filesystem::path& file, const Settings& settings, const TaskTable& table) {
    Profile profile = Profile::load(file);
    // Like a write the platform refuses: the settings of this run are lost, the file's are not.
    if (profile.unreadable()) return false;
    const Texts& t = texts();
    for (const SetKey& key : kSetKeys) {
        const std::string value = key.text != nullptr ? settings.*key.text : truthText(settings.*key.flag);
        if (key.optional && value.empty()) continue;
        profile.write(t.setSection, t.*key.name, value);
    }
    const int taskCount = table.rowCount() - 1;
    removeForeignTaskBlocks(profile, taskCount);
    for (int row = 1; row <= taskCount; ++row) {
        const std::string section = taskSection(row);
        for (const TaskKey& key : kTaskKeys) {
            const std::string value = TaskTable::isCheckColumn(key.column)
                                          ? truthText(table.cellChecked(row, key.column))
                                          : table.cellText(row, key.column);
            profile.write(section, t.*key.name, value);
        }
    }
    return profile.save(file);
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
