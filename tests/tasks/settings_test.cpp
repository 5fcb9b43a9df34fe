#include "tasks/settings.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tasks/profile.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace qv {
namespace {

std::string g(const char* utf8) { return utf8ToGbk(utf8); }

class SettingsFileTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return settingsFilePath(m_dir.path()); }
    void writeUtf8(const char* utf8) { test::writeFile(file(), g(utf8)); }
    std::string readUtf8() const { return gbkToUtf8(test::readFile(file())); }

    test::TempDir m_dir;
};

TEST_F(SettingsFileTest, FirstStartAddsTheSampleTasksAndKeepsTheDefaults) {
    Settings settings;
    TaskTable table;
    EXPECT_FALSE(loadSettings(file(), settings, table));
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(1, kUrl), kHomePageUrl);
    EXPECT_EQ(table.cellText(1, kKeywords), g("Zelbrin|Zelbrin软件|关键词3"));
    EXPECT_EQ(table.cellText(2, kUrl), "https://www.baidu.com/");
    EXPECT_EQ(table.cellText(2, kKeywords), g("百度|关键词2"));
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(table.cellText(row, kSerial), std::to_string(row));
        EXPECT_TRUE(table.cellChecked(row, kEnabled));
        EXPECT_FALSE(table.cellChecked(row, kUseCookie));
        EXPECT_EQ(table.cellText(row, kStatus), g("初始"));
    }
    EXPECT_EQ(settings.intervalText, "5");
    EXPECT_TRUE(settings.soundEnabled);
    EXPECT_TRUE(settings.saveEnabled);
}

TEST_F(SettingsFileTest, SaveOfTheSampleTasksWritesSetFirstThenTheTasks) {
    Settings settings;
    TaskTable table;
    loadSettings(file(), settings, table);
    ASSERT_TRUE(saveSettings(file(), settings, table));
    EXPECT_EQ(readUtf8(),
              "[set]\r\nsleep=5\r\nmusic=真\r\nsave=真\r\n"
              "[监控-1]\r\n启用=真\r\n链接=http://www.zelbrin.com/\r\n关键词=Zelbrin|Zelbrin软件|关键词3\r\n"
              "cookie=假\r\n"
              "[监控-2]\r\n启用=真\r\n链接=https://www.baidu.com/\r\n关键词=百度|关键词2\r\ncookie=假\r\n");
}

// Flags: the "set" boxes stay checked unless the file says "假"; task boxes tick only on "真".
TEST_F(SettingsFileTest, OnlyTheExactTruthWordsFlipAFlag) {
    struct Case {
        const char* name;
        const char* value;
        bool wantSetFlag;
        bool wantTaskFlag;
    };
    const Case cases[] = {
        {"true word", "真", true, true}, {"false word", "假", false, false},      {"zero", "0", true, false},
        {"one", "1", true, false},       {"english", "TRUE", true, false},        {"yes", "是", true, false},
        {"empty", "", true, false},      {"blanks around", "  真  ", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string v = c.value;
        writeUtf8(
            ("[set]\nsleep=7\nmusic=" + v + "\nsave=" + v + "\n[监控-1]\n启用=" + v + "\ncookie=" + v + "\n")
                .c_str());
        Settings settings;
        TaskTable table;
        ASSERT_TRUE(loadSettings(file(), settings, table));
        EXPECT_EQ(settings.soundEnabled, c.wantSetFlag);
        EXPECT_EQ(settings.saveEnabled, c.wantSetFlag);
        ASSERT_EQ(table.rowCount(), 2);
        EXPECT_EQ(table.cellChecked(1, kEnabled), c.wantTaskFlag);
        EXPECT_EQ(table.cellChecked(1, kUseCookie), c.wantTaskFlag);
    }
}

TEST_F(SettingsFileTest, EverythingComesBackAsSaved) {
    Settings settings{g("五秒"), false, true, "12", "44,40,300,200,160,180"};
    TaskTable table;
    const struct {
        bool enabled;
        const char* url;
        const char* keywords;
        bool cookie;
    } tasks[] = {
        {false, "  http://a.example/  ", " 关键词 |x", true},
        {true, "\"http://quoted.example/\"", "'单引号'", false},
        {true, "", "", true},
    };
    for (const auto& task : tasks) {
        const int row = table.addTask();
        table.setCellChecked(row, kEnabled, task.enabled);
        table.setCellText(row, kUrl, g(task.url));
        table.setCellText(row, kKeywords, g(task.keywords));
        table.setCellChecked(row, kUseCookie, task.cookie);
    }
    ASSERT_TRUE(saveSettings(file(), settings, table));

    Settings loaded;
    TaskTable again;
    ASSERT_TRUE(loadSettings(file(), loaded, again));
    EXPECT_EQ(loaded.intervalText, settings.intervalText);
    EXPECT_EQ(loaded.soundEnabled, false);
    EXPECT_EQ(loaded.saveEnabled, true);
    EXPECT_EQ(loaded.columnWidths, settings.columnWidths);
    ASSERT_EQ(again.rowCount(), table.rowCount());
    for (int row = 1; row < table.rowCount(); ++row) {
        SCOPED_TRACE(row);
        for (int column = 0; column < kColumnCount; ++column) {
            EXPECT_EQ(again.cellText(row, column), table.cellText(row, column));
            EXPECT_EQ(again.cellChecked(row, column), table.cellChecked(row, column));
        }
    }
}

// The column widths and the tray choice join the "set" keys once set; until then the file has no
// such key, and a tray choice turned off again stays in the file as "假".
TEST_F(SettingsFileTest, KeysOfLaterChoicesAreWrittenOnlyOnceSet) {
    const std::string before = "[set]\r\nsleep=5\r\nmusic=真\r\nsave=真\r\n";
    struct Case {
        const char* name;
        void (*set)(Settings&);
        void (*unset)(Settings&);
        const char* line;
        const char* unsetLine;
    };
    const Case cases[] = {
        {"column widths", [](Settings& s) { s.columnWidths = "40,40,300,200,160,200"; },
         [](Settings& s) { s.columnWidths.clear(); }, "widths=40,40,300,200,160,200\r\n", "widths=\r\n"},
        {"stay in the tray", [](Settings& s) { s.stayInTray = true; },
         [](Settings& s) { s.stayInTray = false; }, "tray=真\r\n", "tray=假\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeUtf8(before.c_str());
        Settings settings;
        TaskTable table;
        ASSERT_TRUE(loadSettings(file(), settings, table));
        EXPECT_EQ(settings.columnWidths, "");
        EXPECT_FALSE(settings.stayInTray);
        // A file without threads reads an empty text; the window shows its default.
        settings = Settings();
        ASSERT_TRUE(saveSettings(file(), settings, table));
        EXPECT_EQ(readUtf8(), before);
        c.set(settings);
        ASSERT_TRUE(saveSettings(file(), settings, table));
        EXPECT_EQ(readUtf8(), before + c.line);
        Settings loaded;
        TaskTable again;
        ASSERT_TRUE(loadSettings(file(), loaded, again));
        EXPECT_EQ(loaded.columnWidths, settings.columnWidths);
        EXPECT_EQ(loaded.stayInTray, settings.stayInTray);
        c.unset(settings);
        ASSERT_TRUE(saveSettings(file(), settings, table));
        EXPECT_EQ(readUtf8(), before + c.unsetLine);
    }
}

// Only "真" turns the tray choice on.
TEST_F(SettingsFileTest, TrayChoiceReadsOnOnlyFromTrue) {
    const std::pair<const char*, bool> cases[] = {
        {"tray=真", true}, {"tray=假", false}, {"tray=1", false}, {"tray=", false}, {"", false}};
    for (const auto& [line, want] : cases) {
        SCOPED_TRACE(line);
        writeUtf8((std::string("[set]\r\n") + line + "\r\n").c_str());
        Settings settings;
        TaskTable table;
        ASSERT_TRUE(loadSettings(file(), settings, table));
        EXPECT_EQ(settings.stayInTray, want);
    }
}

// After a save the file holds exactly the task blocks 1..n in order; whatever the program does
// not own stays.
TEST_F(SettingsFileTest, SaveLeavesExactlyTheTasksOfTheTable) {
    struct Case {
        const char* name;
        const char* before;
        int tasks;
        std::vector<const char*> wantSections;
    };
    const Case cases[] = {
        {"blocks beyond the table", "[set]\n[监控-1]\n[监控-2]\n[监控-3]\n", 1, {"set", "监控-1"}},
        {"odd names", "[监控-9]\na=1\n[监控-]\n[set]\n", 1, {"set", "监控-1"}},
        {"duplicated block", "[set]\n[监控-1]\n[监控-1]\n", 1, {"set", "监控-1"}},
        {"out of order", "[set]\n[监控-2]\n[监控-1]\n", 2, {"set", "监控-1", "监控-2"}},
        {"no tasks left", "[set]\n[监控-1]\n[监控-2]\n", 0, {"set"}},
        {"foreign sections stay",
         "[mine]\nk=v\n[监控1]\n[监控-1]\n[x监控-2]\n",
         1,
         {"mine", "监控1", "监控-1", "x监控-2", "set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeUtf8(c.before);
        TaskTable table;
        for (int i = 0; i < c.tasks; ++i) table.addTask();
        ASSERT_TRUE(saveSettings(file(), Settings{}, table));
        std::vector<std::string> want;
        for (const char* name : c.wantSections) want.push_back(g(name));
        EXPECT_EQ(Profile::load(file()).sectionNames(), want);

        TaskTable reloaded;
        Settings ignored;
        loadSettings(file(), ignored, reloaded);
        EXPECT_EQ(reloaded.rowCount(), c.tasks + 1);
    }
}

TEST_F(SettingsFileTest, ForeignLinesInsideOwnedBlocksStay) {
    writeUtf8("; 我的注释\n[set]\nsleep=9\nmine=1\n[监控-1]\n备注=留着\n链接=old\n");
    Settings loaded;
    TaskTable table;
    ASSERT_TRUE(loadSettings(file(), loaded, table));
    table.setCellText(1, kUrl, "http://new.example/");
    ASSERT_TRUE(saveSettings(file(), Settings{}, table));
    const std::string text = readUtf8();
    EXPECT_NE(text.find("; 我的注释"), std::string::npos);
    EXPECT_NE(text.find("mine=1"), std::string::npos);
    EXPECT_NE(text.find("备注=留着"), std::string::npos);
    EXPECT_NE(text.find("链接=http://new.example/"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
}

TEST_F(SettingsFileTest, AFailedSaveReportsItAndLeavesNoFile) {
    const std::filesystem::path missingFolder = m_dir.path() / "gone" / "x.ini";
    TaskTable table;
    std::error_code cause;
    EXPECT_FALSE(saveSettings(missingFolder, Settings{}, table, &cause));
    EXPECT_EQ(cause, std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

// Hand-made files may hold a task block twice: each block is a task, and the save keeps both.
TEST_F(SettingsFileTest, ADoubledTaskBlockIsATaskOfItsOwn) {
    writeUtf8("[监控-1]\n链接=http://one.example/\n启用=真\n[监控-1]\n链接=http://two.example/\ncookie=真\n");
    Settings settings;
    TaskTable table;
    ASSERT_TRUE(loadSettings(file(), settings, table));
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(1, kUrl), "http://one.example/");
    EXPECT_TRUE(table.cellChecked(1, kEnabled));
    EXPECT_FALSE(table.cellChecked(1, kUseCookie));
    EXPECT_EQ(table.cellText(2, kSerial), "2");
    EXPECT_EQ(table.cellText(2, kUrl), "http://two.example/");
    EXPECT_FALSE(table.cellChecked(2, kEnabled));
    EXPECT_TRUE(table.cellChecked(2, kUseCookie));

    ASSERT_TRUE(saveSettings(file(), settings, table));
    TaskTable reloaded;
    ASSERT_TRUE(loadSettings(file(), settings, reloaded));
    ASSERT_EQ(reloaded.rowCount(), 3);
    EXPECT_EQ(reloaded.cellText(1, kUrl), "http://one.example/");
    EXPECT_EQ(reloaded.cellText(2, kUrl), "http://two.example/");
    EXPECT_TRUE(reloaded.cellChecked(2, kUseCookie));
}

// A folder of the file's name: an empty table, the cause, and the folder is never replaced.
TEST_F(SettingsFileTest, AFolderInTheFilesPlaceIsReportedAndKept) {
    std::filesystem::create_directory(file());
    test::writeFile(file() / "inside", "x");
    Settings settings;
    TaskTable table;
    std::error_code readError;
    EXPECT_TRUE(loadSettings(file(), settings, table, &readError));
    EXPECT_EQ(readError, std::make_error_code(std::errc::is_a_directory));
    EXPECT_EQ(table.rowCount(), 1);

    table.addTask();
    std::error_code cause;
    EXPECT_FALSE(saveSettings(file(), settings, table, &cause));
    EXPECT_EQ(cause, std::make_error_code(std::errc::is_a_directory));
    EXPECT_EQ(test::readFile(file() / "inside"), "x");
}

// Root reads every file, so the scenario then runs in a child that has given up root.
TEST_F(SettingsFileTest, AFileThatCannotBeReadIsNotOverwritten) {
    const std::string before = g("[set]\nsleep=9\n[监控-1]\n链接=http://keep.example/\n");
    test::writeFile(file(), before);
    std::filesystem::permissions(file(), std::filesystem::perms::none);
    const auto scenario = [this] {
        Settings settings;
        TaskTable table;
        const bool loaded = loadSettings(file(), settings, table);
        table.addTask();
        const bool saved = saveSettings(file(), settings, table);
        return loaded && table.rowCount() == 2 && settings.intervalText.empty() && !saved;
    };
    if (::geteuid() == 0) {
        std::filesystem::permissions(m_dir.path(), std::filesystem::perms::all);
        EXPECT_EXIT(
            {
                const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
                std::_Exit(dropped && scenario() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    } else {
        EXPECT_TRUE(scenario());
    }
    std::filesystem::permissions(file(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(test::readFile(file()), before);
}

}  // namespace
}  // namespace qv
