#include "tasks/settings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

// Saves of a large table killed with SIGKILL at random moments: the settings file is always one
// whole file, the one before the save or the one after it.
namespace qv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

constexpr int kTasks = 10000;
constexpr int kKills = 40;

// Two versions of the same table that differ in every task, so a file mixed of both, cut short or
// left empty is told from either.
void fillTable(TaskTable& table, char version) {
    table.clearTasks();
    for (int i = 1; i <= kTasks; ++i) {
        const int row = table.addTask();
        table.setCellChecked(row, kEnabled, (i + version) % 3 != 0);
        table.setCellText(row, kUrl,
                          "https://www.example.com/forum/thread-" + std::to_string(i) + version + ".html");
        table.setCellText(row, kKeywords, utf8ToGbk("关键词|降价|") + version + std::to_string(i));
        table.setCellChecked(row, kUseCookie, i % 7 == 0);
    }
}

Settings settingsOf(char version) {
    Settings settings;
    settings.intervalText = std::string(1, version);
    return settings;
}

// The child: saves version A and version B in turn for ever, writing one byte to `ready` as each
// save begins. Only SIGKILL ends it.
[[noreturn]] void saveForever(const fs::path& file, int ready) {
    TaskTable tables[2];
    for (int v = 0; v < 2; ++v) {
        tables[v].setUpTaskTable();
        fillTable(tables[v], v == 0 ? 'A' : 'B');
    }
    for (int round = 0;; ++round) {
        const int v = round % 2;
        const char beat = 's';
        if (write(ready, &beat, 1) != 1 || !saveSettings(file, settingsOf(v == 0 ? 'A' : 'B'), tables[v])) {
            _exit(2);
        }
    }
}

class SettingsKillTest : public ::testing::Test {
protected:
    fs::path file() const { return m_dir.path() / "settings.ini"; }

    // The bytes a save of `version` leaves, over a file saved before.
    std::string savedBytes(char version) {
        TaskTable table;
        table.setUpTaskTable();
        fillTable(table, version);
        EXPECT_TRUE(saveSettings(file(), settingsOf(version), table));
        return test::readFile(file());
    }

    TempDir m_dir;
};

TEST_F(SettingsKillTest, AKilledSaveLeavesTheOldOrTheNewWholeFile) {
    const std::string versionA = savedBytes('A');
    const std::string versionB = savedBytes('B');
    ASSERT_EQ(savedBytes('A'), versionA) << "a save must not depend on the file it replaces";
    ASSERT_NE(versionA, versionB);
    ASSERT_GT(versionA.size(), 500000u);

    // How long one save takes here, so the kills spread over all of it: writing, syncing, renaming.
    const auto start = std::chrono::steady_clock::now();
    savedBytes('B');
    const auto saveTime = std::chrono::steady_clock::now() - start;

    std::mt19937 random(std::random_device{}());
    int seenA = 0;
    int seenB = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            saveForever(file(), pipeFds[1]);
        }
        close(pipeFds[1]);
        // Let it begin one to three saves, then kill it somewhere within the one running.
        const int saves = std::uniform_int_distribution(1, 3)(random);
        bool began = true;
        for (int i = 0; i < saves && began; ++i) {
            char beat = 0;
            began = read(pipeFds[0], &beat, 1) == 1;
        }
        const auto into = std::chrono::nanoseconds(
            std::uniform_int_distribution<long long>(0, std::chrono::nanoseconds(saveTime).count())(random));
        // A busy wait: the moment of the kill is the point, not a wait for anything.
        for (const auto at = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - at < into;) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(pipeFds[0]);
        ASSERT_TRUE(began) << "the child ended before it was killed";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        const std::string bytes = test::readFile(file());
        if (bytes == versionA) {
            ++seenA;
        } else if (bytes == versionB) {
            ++seenB;
        } else {
            FAIL() << "the file holds " << bytes.size() << " bytes, neither the " << versionA.size()
                   << " of one version nor the " << versionB.size() << " of the other";
        }
        // What an interrupted save leaves aside is for the next start to clear; here it only takes room.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir.path())) {
            if (entry.path() != file()) fs::remove(entry.path());
        }
    }
    // Both versions were seen, so the kills did land on both sides of a rename.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
}

}  // namespace
}  // namespace qv
