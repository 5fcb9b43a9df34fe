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

}  // namespace
}  // namespace qv
