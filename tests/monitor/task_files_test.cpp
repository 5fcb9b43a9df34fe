#include "monitor/task_files.h"

#include <gtest/gtest.h>

#include <map>

#include "monitor/page_copy.h"
#include "monitor_fakes.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The files of a folder and their contents.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? test::readFile(entry.path()) : std::string("<folder>");
    }
    return files;
}

TEST(TaskFiles, DeletedTasksFilesGoAndTheFilesOfLaterTasksMoveUp) {
    struct Case {
        const char* name;
        std::vector<int> removed;
        int tasks;
        std::map<std::string, std::string> cookiesBefore, cookiesAfter;
        std::map<std::string, std::string> copiesBefore, copiesAfter;
    };
    const Case cases[] = {
        {"one task in the middle",
         {2},
         4,
         {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}, {"4.txt", "d"}},
         {{"1.txt", "a"}, {"2.txt", "c"}, {"3.txt", "d"}},
         {{"x.test-1.txt", "A"}, {"x.test-2.txt", "B"}, {"y-z.test-3.txt", "C"}, {"old.test-3.txt", "C0"}},
         {{"x.test-1.txt", "A"}, {"y-z.test-2.txt", "C"}, {"old.test-2.txt", "C0"}}},
        {"a task without a cookie file gets none in its new place",
         {1},
         3,
         {{"1.txt", "a"}, {"3.txt", "c"}},
         {{"2.txt", "c"}},
         {},
         {}},
        {"several rows at once, files of other programs stay",
         {3, 1},
         5,
         {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}, {"4.txt", "d"}, {"5.txt", "e"}, {"note", "n"}},
         {{"1.txt", "b"}, {"2.txt", "d"}, {"3.txt", "e"}, {"note", "n"}},
         {{"h-2.txt", "B"}, {"h-5.txt", "E"}, {"h-x.txt", "X"}, {".h-2.txt.tmp", "T"}},
         {{"h-1.txt", "B"}, {"h-3.txt", "E"}, {"h-x.txt", "X"}, {".h-2.txt.tmp", "T"}}},
        {"the last task", {3}, 3, {{"1.txt", "a"}, {"3.txt", "c"}}, {{"1.txt", "a"}}, {{"h-3.txt", "C"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::makeWorkFolders(dir.path());
        for (const auto& [name, text] : c.cookiesBefore) test::writeFile(dir.path() / "cookie" / name, text);
        for (const auto& [name, text] : c.copiesBefore)
            test::writeFile(dir.path() / tempCopyFolder() / name, text);
        for (const auto& [name, text] : c.copiesBefore) {
            test::writeFile(dir.path() / keywordCopyFolder() / name, text);
        }
        renumberTaskFiles(dir.path(), c.removed, c.tasks);
        EXPECT_EQ(filesIn(dir.path() / "cookie"), c.cookiesAfter);
        EXPECT_EQ(filesIn(dir.path() / tempCopyFolder()), c.copiesAfter);
        EXPECT_EQ(filesIn(dir.path() / keywordCopyFolder()), c.copiesAfter);
    }
}

TEST(TaskFiles, AFileThatCannotMoveLeavesNoTaskWithAnotherTasksCookie) {
    test::TempDir dir;
    test::makeWorkFolders(dir.path());
    const fs::path cookies = dir.path() / "cookie";
    test::writeFile(cookies / "1.txt", "a");
    test::writeFile(cookies / "2.txt", "b");
    // A folder in the way of task 2's new name, with something in it that keeps it there.
    fs::remove(cookies / "1.txt");
    fs::create_directory(cookies / "1.txt");
    test::writeFile(cookies / "1.txt" / "keep", "k");
    test::writeFile(cookies / "3.txt", "c");
    renumberTaskFiles(dir.path(), {1}, 3);
    // Task 2 (now row 1) cannot take its file: it is gone rather than left for task 3 in row 2.
    EXPECT_FALSE(fs::is_regular_file(cookies / "1.txt"));
    EXPECT_EQ(test::readFile(cookies / "2.txt"), "c");
    EXPECT_FALSE(fs::exists(cookies / "3.txt"));
}

}  // namespace
}  // namespace qv
