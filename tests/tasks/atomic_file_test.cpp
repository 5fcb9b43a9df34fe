#include "tasks/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Two writers may stage for the same target at once (a settings save beside a page copy, or two
// processes): each gets its own hidden file beside the target, and the target changes only when one
// of them is committed.
TEST(AtomicFileTest, StagedFilesAreHiddenDistinctAndInvisibleUntilCommitted) {
    test::TempDir dir;
    const fs::path target = dir.path() / "页面-1.txt";
    test::writeFile(target, "old");
    const auto first = stageFile(target, "first", Durability::synced);
    const auto second = stageFile(target, "second", Durability::unsynced);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->staged, second->staged);
    for (const StagedFile* file : {&*first, &*second}) {
        EXPECT_EQ(file->target, target);
        EXPECT_EQ(file->staged.parent_path(), dir.path());
        const std::string name = file->staged.filename().string();
        EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
    }
    EXPECT_EQ(test::readFile(first->staged), "first");
    EXPECT_EQ(test::readFile(target), "old");

    EXPECT_TRUE(commitStagedFile(*second));
    EXPECT_EQ(test::readFile(target), "second");
    discardStagedFile(*first);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileTest, AFailedCommitLeavesTheTargetAndNoTemporaryFile) {
    test::TempDir dir;
    const fs::path target = dir.path() / "copy.txt";
    const auto staged = stageFile(target, "page", Durability::unsynced);
    ASSERT_TRUE(staged);
    // A folder that takes the target's name before the commit keeps the file out.
    fs::create_directory(target);
    test::writeFile(target / "inside", "x");
    EXPECT_FALSE(commitStagedFile(*staged));
    EXPECT_FALSE(fs::exists(staged->staged));
    EXPECT_EQ(test::readFile(target / "inside"), "x");
    EXPECT_FALSE(writeFileAtomically(dir.path() / "missing" / "copy.txt", "page", Durability::synced));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

// A link stays a link: the file it leads to (through a chain, or not there yet) is replaced.
TEST(AtomicFileTest, AUserFileBehindALinkIsReplacedThroughIt) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "real");
    test::writeFile(dir.path() / "real" / "target.ini", "old");
    fs::create_symlink("real/target.ini", dir.path() / "middle");
    fs::create_symlink("middle", dir.path() / "settings.ini");
    fs::create_symlink("real/later.ini", dir.path() / "dangling.ini");

    EXPECT_FALSE(replaceUserFile(dir.path() / "settings.ini", "new"));
    EXPECT_FALSE(replaceUserFile(dir.path() / "dangling.ini", "made"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "settings.ini"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "middle"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.ini"));
    EXPECT_EQ(test::readFile(dir.path() / "real" / "target.ini"), "new");
    EXPECT_EQ(test::readFile(dir.path() / "real" / "later.ini"), "made");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), {}), 2);
}

// Even root, who may write anything, leaves a file alone that nobody may write.
TEST(AtomicFileTest, AReadOnlyUserFileIsNotReplaced) {
    test::TempDir dir;
    const fs::path target = dir.path() / "settings.ini";
    test::writeFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(replaceUserFile(target, "new"), FileError::readOnly);
    EXPECT_EQ(test::readFile(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);

    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(replaceUserFile(target, "new"));
    EXPECT_EQ(test::readFile(target), "new");
}

TEST(AtomicFileTest, StaleStagedFilesOfTheTargetAreRemovedAndNothingElse) {
    test::TempDir dir;
    const fs::path target = dir.path() / "配置.ini";
    test::writeFile(target, "kept");
    const auto staged = stageFile(target, "left by a kill", Durability::synced);
    ASSERT_TRUE(staged);
    const char* stale[] = {".配置.ini.1.0.tmp", ".配置.ini.18446744073709551615.42.tmp"};
    const char* others[] = {".配置.ini.tmp",    ".配置.ini.1.x.tmp", ".配置.ini.1..tmp",
                            "配置.ini.1.0.tmp", ".其他.ini.1.0.tmp", ".配置.ini.1.0.tmp.bak"};
    for (const char* name : stale) test::writeFile(dir.path() / name, "stale");
    for (const char* name : others) test::writeFile(dir.path() / name, "user's");

    EXPECT_EQ(removeStaleStagedFiles(target), 3);
    EXPECT_FALSE(fs::exists(staged->staged));
    for (const char* name : stale) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_EQ(test::readFile(target), "kept");
}

}  // namespace
}  // namespace qv
