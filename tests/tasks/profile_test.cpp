#include "tasks/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "support/temp_dir.h"
#include "tasks/atomic_file.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;
using qv::Profile;
using qv::utf8ToGbk;

class ProfileFile : public ::testing::Test {
protected:
    fs::path file() const { return m_dir.path() / "settings.ini"; }

    Profile loadBytes(std::string_view bytes) {
        qv::test::writeFile(file(), bytes);
        return Profile::load(file());
    }

    std::vector<fs::path> folderEntries() const {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir.path())) {
            entries.push_back(entry.path().filename());
        }
        return entries;
    }

    qv::test::TempDir m_dir;
};

struct ReadCase {
    const char* name;
    std::string file;  // UTF-8 here, GBK on disk
    std::string section;
    std::string key;
    std::string want;
};

TEST_F(ProfileFile, ReadsValuesTheWayWindowsDoes) {
    const ReadCase cases[] = {
        {"value after the first =", "[s]\r\nk=x=y\r\n", "s", "k", "x=y"},
        {"spaces and tabs trimmed", "[s]\r\nk = \t value \t\r\n", "s", "k", "value"},
        {"inner blanks kept", "[s]\r\nk=a  b\tc\r\n", "s", "k", "a  b\tc"},
        {"one pair of double quotes removed", "[s]\r\nk=\"\"double\"\"\r\n", "s", "k", "\"double\""},
        {"outer quotes with one inside", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "a\"b"},
        {"single quotes removed", "[s]\r\nk='single'\r\n", "s", "k", "single"},
        {"quotes after the trim", "[s]\r\nk=  \" padded \"  \r\n", "s", "k", " padded "},
        {"unbalanced quote stays", "[s]\r\nk=\"unbalanced\r\n", "s", "k", "\"unbalanced"},
        {"mixed quotes stay", "[s]\r\nk='mixed\"\r\n", "s", "k", "'mixed\""},
        {"a lone quote stays", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"empty quotes give empty", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
        {"full-width spaces are no blanks here", "[s]\r\nk=　v　\r\n", "s", "k", "　v　"},
        {"key name trimmed", "[s]\r\n \t key \t=v\r\n", "s", "key", "v"},
        {"section name trimmed", "[ Other ]\r\nk=v\r\n", "Other", "k", "v"},
        {"indented header", "  [s]\r\nk=v\r\n", "s", "k", "v"},
        {"text after the bracket ignored", "[s] ; note\r\nk=v\r\n", "s", "k", "v"},
        {"line without = is no key", "[s]\r\nk\r\nk2=v\r\n", "s", "k", ""},
        {";comment=1 is an ordinary key", "[s]\r\n;comment=1\r\n", "s", ";comment", "1"},
        {"[NoEnd opens no section", "[s]\r\n[NoEnd\r\nk=v\r\n", "s", "k", "v"},
        {"[NoEnd cannot be read", "[s]\r\n[NoEnd\r\nk=v\r\n", "NoEnd", "k", ""},
        {"LF-only line ends", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "2"},
        {"bare CR line ends", "[a]\rk=1\r[b]\rk=2\r", "b", "k", "2"},
        {"mixed line ends", "[a]\rk=1\r\n[b]\nj=0\rk=2", "b", "k", "2"},
        {"CR LF is one line end, not two", "[a]\r\nk=1\r\n\r\nj=2\r\n", "a", "j", "2"},
        {"last line without a line end", "[s]\r\nk=last", "s", "k", "last"},
        {"absent section", "[s]\r\nk=v\r\n", "t", "k", ""},
        {"absent key", "[s]\r\nk=v\r\n", "s", "j", ""},
        {"key in the next section is not ours", "[a]\r\n[b]\r\nk=v\r\n", "a", "k", ""},
        {"keys before any section are unreachable", "k=v\r\n[s]\r\n", "s", "k", ""},
        {"names match ASCII without case", "[SeT]\r\nSLEEP=5\r\n", "set", "Sleep", "5"},
        {"full-width letters never fold", "[Ａ]\r\nk=v\r\n", "ａ", "k", ""},
        {"Greek letters never fold", "[s]\r\nΣ=v\r\n", "s", "σ", ""},
        {"first of two equal keys", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first block of a doubled section", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "k", "1"},
        {"second block's keys are hidden", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "j", ""},
        {"section of a euro sign", "[€]\r\nk=v\r\n", "€", "k", "v"},
        {"key holding a euro sign", "[s]\r\n€=v\r\n", "s", "€", "v"},
        {"letter after a euro sign folds", "[s]\r\n€K=v\r\n", "s", "€k", "v"},
        {"GBK names and values", "[监控-1]\r\n链接=http://例子.cn/\r\n", "监控-1", "链接", "http://例子.cn/"},
        {"empty file", "", "set", "sleep", ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile profile = loadBytes(utf8ToGbk(c.file));
        EXPECT_EQ(profile.read(utf8ToGbk(c.section), utf8ToGbk(c.key)), utf8ToGbk(c.want));
    }
}

TEST_F(ProfileFile, TrailBytesInTheLetterRangeNeverFold) {
    // 0x81 0x41 and 0x81 0x61 are two different characters whose trail bytes are 'A' and 'a'.
    const Profile profile = loadBytes("[\x81\x41]\r\nk=upper\r\n[\x81\x61]\r\nk=lower\r\n");
    EXPECT_EQ(profile.read("\x81\x41", "k"), "upper");
    EXPECT_EQ(profile.read("\x81\x61", "k"), "lower");
}

TEST_F(ProfileFile, ListsEverySectionBlockInFileOrder) {
    const Profile profile = loadBytes(
        utf8ToGbk("top=1\r\n[set]\r\n[ 监控-1 ]\r\n链接=a\r\n[NoEnd\r\n[监控-1]\r\n链接=b\r\n[Other]\r\n"));
    const std::vector<std::string> want = {"set", utf8ToGbk("监控-1"), utf8ToGbk("监控-1"), "Other"};
    EXPECT_EQ(profile.sectionNames(), want);
    // Both task blocks load from the first one.
    EXPECT_EQ(profile.read(utf8ToGbk("监控-1"), utf8ToGbk("链接")), "a");
}

TEST_F(ProfileFile, TellsWhetherTheFileExists) {
    bool exists = true;
    const Profile absent = Profile::load(file(), &exists);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(absent.sectionNames().empty());
    EXPECT_EQ(absent.bytes(), "");

    qv::test::writeFile(file(), "");
    const Profile empty = Profile::load(file(), &exists);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(empty.sectionNames().empty());
    EXPECT_EQ(empty.read("set", "sleep"), "");
}

struct WriteCase {
    const char* name;
    std::string before;                                              // UTF-8 here, GBK on disk
    std::vector<std::pair<std::string, std::string>> keysAndValues;  // section "a" unless "sec/key"
    std::string after;
};

std::pair<std::string, std::string> sectionAndKey(const std::string& where) {
    const std::size_t slash = where.find('/');
    if (slash == std::string::npos) return {"a", where};
    return {where.substr(0, slash), where.substr(slash + 1)};
}

TEST_F(ProfileFile, WritesLikeWindowsAndLeavesOtherLinesAlone) {
    const WriteCase cases[] = {
        {"new file", "", {{"set/sleep", "5"}}, "[set]\r\nsleep=5\r\n"},
        {"new section appended without a blank line",
         "[a]\r\nk=1\r\n\r\n",
         {{"b/x", "1"}},
         "[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n"},
        {"missing key ends the first block though others follow",
         "[a]\r\nk=1\r\n[b]\r\nj=2\r\n",
         {{"n", "3"}},
         "[a]\r\nk=1\r\nn=3\r\n[b]\r\nj=2\r\n"},
        {"missing key goes before the blank lines that part the sections",
         "[a]\nk=1\n; note\n\n\n[b]\n",
         {{"n", "3"}},
         "[a]\nk=1\n; note\nn=3\r\n\n\n[b]\n"},
        {"missing key in an empty block", "[a]\r\n\r\n[b]\r\n", {{"n", "3"}}, "[a]\r\nn=3\r\n\r\n[b]\r\n"},
        {"existing key in place, spelling kept, other lines untouched",
         "; top\n[A]\n  Sleep = 5 \nnoequals\n\n[zzz]\nq=1\n",
         {{"SLEEP", "10"}},
         "; top\n[A]\nSleep=10\r\nnoequals\n\n[zzz]\nq=1\n"},
        {"section matched without case keeps its header", "[A]\r\n", {{"k", "1"}}, "[A]\r\nk=1\r\n"},
        {"doubled section: writes go to the first block",
         "[a]\r\nk=1\r\n[A]\r\nk=2\r\n",
         {{"k", "9"}, {"n", "1"}},
         "[a]\r\nk=9\r\nn=1\r\n[A]\r\nk=2\r\n"},
        {"last line without a line end gets one", "[a]\nk=1", {{"n", "2"}}, "[a]\nk=1\r\nn=2\r\n"},
        {"new section after a last line without an end",
         "[a]\nk=1",
         {{"b/x", "1"}},
         "[a]\nk=1\r\n[b]\r\nx=1\r\n"},
        {"header alone without an end", "[a]", {{"k", "1"}}, "[a]\r\nk=1\r\n"},
        {"replaced last line", "[a]\nk=1", {{"k", "2"}}, "[a]\nk=2\r\n"},
        {"euro section and key: rewritten in place, no second block",
         "[€]\r\n€=1\r\n",
         {{"€/€", "2"}, {"€/k€", "3"}},
         "[€]\r\n€=2\r\nk€=3\r\n"},
        {"[NoEnd is no section", "[NoEnd\nk=1\n", {{"NoEnd/k", "2"}}, "[NoEnd\nk=1\n[NoEnd]\r\nk=2\r\n"},
        {"value forms",
         "",
         {{"plain", "a b"},
          {"lead", " a"},
          {"trail", "a\t"},
          {"quoted", "\"q\""},
          {"single", "'s'"},
          {"inner", "a\"b"},
          {"half", "\"a"},
          {"lone", "\""},
          {"empty", ""},
          {"fullwidth", "　v　"}},
         "[a]\r\nplain=a b\r\nlead=\" a\"\r\ntrail=\"a\t\"\r\nquoted=\"\"q\"\"\r\nsingle=\"'s'\"\r\n"
         "inner=a\"b\r\nhalf=\"a\r\nlone=\"\r\nempty=\r\nfullwidth=　v　\r\n"},
        {"settings as the program writes them",
         "",
         {{"set/sleep", "5"},
          {"set/music", "真"},
          {"set/save", "假"},
          {"监控-1/启用", "真"},
          {"监控-1/链接", "http://example.com/"},
          {"监控-1/关键词", "甲|乙"},
          {"监控-1/cookie", "假"}},
         "[set]\r\nsleep=5\r\nmusic=真\r\nsave=假\r\n[监控-1]\r\n启用=真\r\n链接=http://example.com/\r\n"
         "关键词=甲|乙\r\ncookie=假\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = loadBytes(utf8ToGbk(c.before));
        for (const auto& [where, value] : c.keysAndValues) {
            const auto [section, key] = sectionAndKey(where);
            profile.write(utf8ToGbk(section), utf8ToGbk(key), utf8ToGbk(value));
        }
        EXPECT_EQ(profile.bytes(), utf8ToGbk(c.after));
    }
}

TEST_F(ProfileFile, ValuesComeBackExactlyAfterASave) {
    std::string longList;
    while (longList.size() <= 20000) longList += utf8ToGbk("关键词") + "|";
    const std::vector<std::pair<const char*, std::string>> values = {
        {"longer than the Windows buffer", longList},
        {"leading space", " lead"},
        {"trailing tab", "trail\t"},
        {"blanks at both ends", " \t both \t "},
        {"double-quoted", "\"quoted\""},
        {"single-quoted", "'single'"},
        {"empty double quotes", "\"\""},
        {"empty single quotes", "''"},
        {"quote inside", "a\"b"},
        {"lone quote", "\""},
        {"equals signs", "x=y=="},
        {"empty", ""},
        {"GBK with full-width spaces", utf8ToGbk("　百度　|关键词2")},
    };
    Profile profile;
    for (const auto& [name, value] : values) profile.write("s", name, value);
    ASSERT_TRUE(profile.save(file()));

    const Profile loaded = Profile::load(file());
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loaded.read("s", name), value);
    }
}

std::string utf16Bytes(std::string_view utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : qv::utf8ToUtf16(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// A file keeps its form: read, saved unchanged it is the same bytes, and a written key comes out in
// the file's own form. The "😀" line has no GBK form and survives in the Unicode forms.
TEST_F(ProfileFile, EachTextFormComesBackByteForByte) {
    const std::string before = "; 😀 note\r\n[set]\rsleep=5\n[监控-1]\r\n关键词=天气|新闻\r\n";
    const std::string after = "; 😀 note\r\n[set]\rsleep=5\nmusic=真\r\n[监控-1]\r\n关键词=天气|新闻\r\n";
    const std::string gbkBefore = utf8ToGbk("; note\r\n[set]\rsleep=5\n[监控-1]\r\n关键词=天气|新闻\r\n");
    const std::string gbkAfter =
        utf8ToGbk("; note\r\n[set]\rsleep=5\nmusic=真\r\n[监控-1]\r\n关键词=天气|新闻\r\n");
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string file;
        Profile::TextForm form;
        std::string afterWrite;
    };
    const Case cases[] = {
        {"GBK", gbkBefore, Profile::TextForm::gbk, gbkAfter},
        {"UTF-8 with mark", bom + before, Profile::TextForm::utf8Marked, bom + after},
        {"GBK behind a UTF-8 mark", bom + gbkBefore, Profile::TextForm::gbkMarked, bom + gbkAfter},
        {"UTF-16 LE", utf16Bytes(before, false), Profile::TextForm::utf16leMarked, utf16Bytes(after, false)},
        {"UTF-16 BE", utf16Bytes(before, true), Profile::TextForm::utf16beMarked, utf16Bytes(after, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = loadBytes(c.file);
        EXPECT_EQ(profile.textForm(), c.form);
        EXPECT_EQ(profile.sectionNames(), (std::vector<std::string>{"set", utf8ToGbk("监控-1")}));
        EXPECT_EQ(profile.read("set", "sleep"), "5");
        EXPECT_EQ(profile.read(utf8ToGbk("监控-1"), utf8ToGbk("关键词")), utf8ToGbk("天气|新闻"));
        ASSERT_TRUE(profile.save(file()));
        EXPECT_EQ(qv::test::readFile(file()), c.file);

        profile.write("set", "music", utf8ToGbk("真"));
        ASSERT_TRUE(profile.save(file()));
        EXPECT_EQ(qv::test::readFile(file()), c.afterWrite);
        EXPECT_EQ(Profile::load(file()).read("set", "music"), utf8ToGbk("真"));
    }
}

// A caller that keeps its file in UTF-8 names that form for files without a mark: such a file is
// read as UTF-8 (the interface stays GBK) and written back in UTF-8, a new one starts in UTF-8,
// and bytes that are not UTF-8 are still read as the GBK they must be.
TEST_F(ProfileFile, AnUnmarkedFileIsReadInTheFormTheCallerNames) {
    const std::string utf8 = "; 😀 note\r\n[推送-1]\r\n名称=群\r\n";
    const std::string gbk = utf8ToGbk("[推送-1]\r\n名称=群\r\n");
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file yet
        Profile::TextForm form;
        std::string afterWrite;
    };
    const Case cases[] = {
        {"UTF-8", utf8, Profile::TextForm::utf8, utf8 + "类型=钉钉\r\n"},
        {"GBK", gbk, Profile::TextForm::gbk, gbk + utf8ToGbk("类型=钉钉\r\n")},
        {"no file", std::nullopt, Profile::TextForm::utf8, "[推送-1]\r\n类型=钉钉\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        if (c.file) qv::test::writeFile(file(), *c.file);
        Profile profile = Profile::load(file(), nullptr, Profile::TextForm::utf8);
        EXPECT_EQ(profile.textForm(), c.form);
        if (c.file) {
            EXPECT_EQ(profile.read(utf8ToGbk("推送-1"), utf8ToGbk("名称")), utf8ToGbk("群"));
        }
        profile.write(utf8ToGbk("推送-1"), utf8ToGbk("类型"), utf8ToGbk("钉钉"));
        ASSERT_TRUE(profile.save(file()));
        EXPECT_EQ(qv::test::readFile(file()), c.afterWrite);
    }
}

TEST_F(ProfileFile, ReadsEachBlockOfADoubledNameFromItsOwnLines) {
    const Profile profile = loadBytes("[t]\r\nk=1\r\n[s]\r\n[T]\r\nk=2\r\n");
    EXPECT_EQ(profile.readBlock(0, "K"), "1");
    EXPECT_EQ(profile.readBlock(1, "k"), "");
    EXPECT_EQ(profile.readBlock(2, "k"), "2");
    EXPECT_EQ(profile.readBlock(3, "k"), "");
}

// Whatever stands in the file's place, loading gives an empty profile with the cause, never a
// crash or a wait.
TEST_F(ProfileFile, AFileThatCannotBeReadGivesItsCause) {
    fs::create_directory(m_dir.path() / "folder");
    ASSERT_EQ(::mkfifo((m_dir.path() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("folder", m_dir.path() / "link");
    struct Case {
        const char* name;
        const char* file;
        std::error_code want;
    };
    const Case cases[] = {
        {"folder", "folder", std::make_error_code(std::errc::is_a_directory)},
        {"link to a folder", "link", std::make_error_code(std::errc::is_a_directory)},
        {"named pipe", "pipe", qv::FileError::notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool exists = false;
        const Profile profile = Profile::load(m_dir.path() / c.file, &exists);
        EXPECT_TRUE(exists);
        EXPECT_TRUE(profile.unreadable());
        EXPECT_EQ(profile.readError(), c.want);
        EXPECT_TRUE(profile.sectionNames().empty());
    }
    EXPECT_FALSE(Profile::load(file()).unreadable());
}

TEST_F(ProfileFile, RemovingABlockUncoversTheNextOfItsName) {
    Profile profile = loadBytes("[set]\r\nsleep=5\r\n[t]\r\nk=1\r\n\r\n[T]\r\nk=2\r\n[u]\r\nk=3\r\n");
    profile.removeBlock(1);
    EXPECT_EQ(profile.bytes(), "[set]\r\nsleep=5\r\n[T]\r\nk=2\r\n[u]\r\nk=3\r\n");
    EXPECT_EQ(profile.read("t", "k"), "2");
    EXPECT_EQ(profile.sectionNames(), (std::vector<std::string>{"set", "T", "u"}));

    profile.removeBlock(2);
    profile.removeBlock(7);  // no such block: nothing happens
    profile.write("u", "k", "4");
    EXPECT_EQ(profile.bytes(), "[set]\r\nsleep=5\r\n[T]\r\nk=2\r\n[u]\r\nk=4\r\n");
}

TEST_F(ProfileFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    qv::test::writeFile(file(), "[old]\r\nk=1\r\n");
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    Profile profile = Profile::load(file());
    profile.write("old", "k", "2");
    ASSERT_TRUE(profile.save(file()));
    EXPECT_EQ(qv::test::readFile(file()), "[old]\r\nk=2\r\n");
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folderEntries(), std::vector<fs::path>{file().filename()});
}

TEST_F(ProfileFile, FailedSaveReportsFalseAndLeavesTheOldFile) {
    Profile profile;
    profile.write("set", "sleep", "5");

    EXPECT_FALSE(profile.save(m_dir.path() / "missing" / "settings.ini"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "missing"));

    // A folder in the file's place cannot be replaced.
    fs::create_directory(file());
    qv::test::writeFile(file() / "inside", "x");
    EXPECT_FALSE(profile.save(file()));
    EXPECT_EQ(qv::test::readFile(file() / "inside"), "x");
    EXPECT_EQ(folderEntries(), std::vector<fs::path>{file().filename()});
}

// Stands for a full disk: writes beyond the limit fail with EFBIG, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(ProfileFile, SaveThatRunsOutOfSpaceKeepsTheOldFile) {
    const std::string old = "[set]\r\nsleep=5\r\n";
    qv::test::writeFile(file(), old);
    Profile profile = Profile::load(file());
    profile.write("set", "list", std::string(64 * 1024, 'k'));
    bool saved = true;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        saved = profile.save(file());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(qv::test::readFile(file()), old);
    EXPECT_EQ(folderEntries(), std::vector<fs::path>{file().filename()});
}

}  // namespace
