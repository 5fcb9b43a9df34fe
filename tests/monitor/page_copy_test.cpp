#include "monitor/page_copy.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qv {
namespace {

using test::TempDir;

TEST(PageCopyTest, FileNameIsHostDashRow) {
    struct Case {
        const char* name;
        std::string address;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"host lower-cased, port dropped", "HTTP://WWW.Example.COM:8080/a/b?c", "www.example.com-3.txt"},
        {"https", "https://example.com", "example.com-3.txt"},
        {"empty host", "https://", "-3.txt"},
        {"empty address", "", "-3.txt"},
        {"user name before the host", "http://user:pw@example.com/", "user-3.txt"},
        {"Chinese host as UTF-8", utf8ToGbk("http://例子.测试/"), "例子.测试-3.txt"},
        // 0x95 0x5C is one GBK character whose trail byte is the backslash's.
        {"trail byte that looks like a backslash", "http://\x95\x5C.test/",
         gbkToUtf8("\x95\x5C") + ".test-3.txt"},
        {"query right after the host", "http://example.com?q=1", std::nullopt},
        {"star", "http://a*b/", std::nullopt},
        {"backslashes", "http://..\\..\\etc/", std::nullopt},
        {"quote", "http://a\"b/", std::nullopt},
        {"angle brackets", "http://<a>/", std::nullopt},
        {"bar", "http://a|b/", std::nullopt},
        {"control character",
         "http://a\x01"
         "b/",
         std::nullopt},
        {"dot", "http://./", std::nullopt},
        {"dot dot", "http://../", std::nullopt},
        {"three dots are a plain name", "http://.../", "...-3.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageCopyFileName(c.address, 3), c.want);
    }
}

TEST(PageCopyTest, CopyHoldsThePageBytesAndIsReplacedWhole) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / tempCopyFolder());
    const auto copy = dir.path() / tempCopyFolder() / "example.com-2.txt";
    const std::string page = std::string("<html>\xC4\xE3\xBA\xC3\0tail\r\n", 17);
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 2, page);
    EXPECT_EQ(test::readFile(copy), page);
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 2, "x");
    EXPECT_EQ(test::readFile(copy), "x");
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 2, "");
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(test::readFile(copy), "");
    // Two tasks on one host are told apart by their rows; no staging file stays behind.
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 5, "five");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / tempCopyFolder())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"example.com-2.txt", "example.com-5.txt"}));
}

TEST(PageCopyTest, AStagedCopyIsInvisibleUntilCommitted) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / keywordCopyFolder());
    const PageCopyWriter writer(dir.path());
    const auto target = dir.path() / keywordCopyFolder() / "example.com-1.txt";
    test::writeFile(target, "old");
    const auto staged = writer.stage(keywordCopyFolder(), "http://example.com", 1, "new page");
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->target, target);
    EXPECT_EQ(test::readFile(target), "old");
    writer.commit(*staged);
    EXPECT_EQ(test::readFile(target), "new page");
    EXPECT_FALSE(std::filesystem::exists(staged->staged));

    const auto dropped = writer.stage(keywordCopyFolder(), "http://example.com", 1, "dropped");
    ASSERT_TRUE(dropped.has_value());
    writer.discard(*dropped);
    EXPECT_EQ(test::readFile(target), "new page");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / keywordCopyFolder()), {}), 1);
}

TEST(PageCopyTest, FailuresAreSilent) {
    TempDir dir;
    // No copy folders: nothing is written, nothing is created, nothing is thrown.
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 1, "page");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A folder standing where the copy goes keeps the copy out and is left as it was.
    std::filesystem::create_directories(dir.path() / tempCopyFolder() / "example.com-1.txt");
    savePageCopy(dir.path(), tempCopyFolder(), "http://example.com/", 1, "page");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / tempCopyFolder() / "example.com-1.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / tempCopyFolder()), {}), 1);
}

}  // namespace
}  // namespace qv
