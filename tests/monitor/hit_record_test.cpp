#include "monitor/hit_record.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qv {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = "时间,序号,网址,关键词,上下文,网页副本\r\n";

TaskHit makeHit(int row, std::string_view url, std::string_view found, TextAround context,
                std::string copyFile = {}) {
    TaskHit hit;
    hit.time = {2026, 12, 13, 4, 5, 6};
    hit.serial = row;
    hit.url = utf8ToGbk(url);
    hit.found = utf8ToGbk(found);
    hit.context = {utf8ToGbk(context.before), utf8ToGbk(context.match), utf8ToGbk(context.after)};
    hit.copyFile = utf8ToGbk(copyFile);
    return hit;
}

TEST(HitRecordTest, EachHitAddsOneWholeLineAndNothingElseChanges) {
    struct Case {
        const char* name;
        TaskHit hit;
        std::string wantLine;
    };
    const Case cases[] = {
        {"plain, with its copy",
         makeHit(3, "http://example.com/a", "降价", {"今日", "降价", "了"},
                 "网页/命中记录/20261213-040506-example.com-3.txt"),
         "2026-12-13 04:05:06,3,http://example.com/a,降价,今日降价了,"
         "网页/命中记录/20261213-040506-example.com-3.txt\r\n"},
        {"commas in the address and the context",
         makeHit(12, "http://a.test/?x=1,2", "到货|降价", {"价格,", "到货", ",快"}),
         "2026-12-13 04:05:06,12,\"http://a.test/?x=1,2\",到货|降价,\"价格,到货,快\",\r\n"},
        {"quotes doubled", makeHit(1, "http://q.test/", "\"hot\"", {"say ", "\"hot\"", "\""}),
         "2026-12-13 04:05:06,1,http://q.test/,\"\"\"hot\"\"\",\"say \"\"hot\"\"\"\"\",\r\n"},
        {"line breaks kept inside quotes", makeHit(2, "http://n.test/", "b", {"a\r\n", "b", "\nc\r"}),
         "2026-12-13 04:05:06,2,http://n.test/,b,\"a\r\nb\nc\r\",\r\n"},
        {"a page's formula stays text", makeHit(5, "http://f.test/", "x", {"=HYPERLINK(\"", "x", "\")"}),
         "2026-12-13 04:05:06,5,http://f.test/,x,\"'=HYPERLINK(\"\"x\"\")\",\r\n"},
        {"an apostrophe of its own", makeHit(6, "http://f.test/", "x", {"'", "x", ""}),
         "2026-12-13 04:05:06,6,http://f.test/,x,''x,\r\n"},
        {"empty context", makeHit(4, "http://e.test/", "x", {}),
         "2026-12-13 04:05:06,4,http://e.test/,x,,\r\n"},
    };
    TempDir dir;
    HitRecord record(dir.path() / hitRecordFileName());
    std::string before;
    std::vector<HitRecordRow> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(record.append(c.hit));
        const std::string after = readFile(record.file());
        const std::string expectedStart = before.empty() ? kBom + kHeader : before;
        ASSERT_EQ(after.substr(0, expectedStart.size()), expectedStart);
        EXPECT_EQ(after.substr(expectedStart.size()), c.wantLine);
        before = after;
        written.push_back(hitRecordRow(c.hit));
    }
    const HitRecordReading reading = readHitRecord(record.file());
    EXPECT_FALSE(reading.error);
    EXPECT_EQ(reading.rows, written);
}

TEST(HitRecordTest, ACutLastLineIsClosedBeforeTheNextLine) {
    struct Case {
        const char* name;
        std::string cut;  // what a crash left after the header
        HitRecordRow wantCutRow;
    };
    const Case cases[] = {
        {"cut between fields",
         "2026-12-13 04:05:06,7,http://cut.test/",
         {"2026-12-13 04:05:06", "7", "http://cut.test/", "", "", ""}},
        {"cut inside a quoted field",
         "2026-12-13 04:05:06,7,\"http://cut.test/?a=1,",
         {"2026-12-13 04:05:06", "7", "http://cut.test/?a=1,", "", "", ""}},
        {"cut after a doubled quote",
         "2026-12-13 04:05:06,7,\"say \"\"",
         {"2026-12-13 04:05:06", "7", "say \"", "", "", ""}},
    };
    const TaskHit hit = makeHit(8, "http://next.test/", "到货", {"已", "到货", ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        HitRecord record(dir.path() / hitRecordFileName());
        const std::string damaged = kBom + kHeader + c.cut;
        writeFile(record.file(), damaged);
        ASSERT_FALSE(record.append(hit));
        const std::string after = readFile(record.file());
        EXPECT_EQ(after.substr(0, damaged.size()), damaged);
        EXPECT_TRUE(after.ends_with("\r\n" + hitRecordLine(hitRecordRow(hit))));
        const std::vector<HitRecordRow> want = {c.wantCutRow, hitRecordRow(hit)};
        EXPECT_EQ(readHitRecord(record.file()).rows, want);
    }
}

TEST(HitRecordTest, ReaderForgivesWhatOtherProgramsLeave) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<HitRecordRow> want;
    };
    const HitRecordRow row{"2026-01-02 03:04:05", "1", "http://a.test/", "k", "x k y", "c.txt"};
    const Case cases[] = {
        {"no byte-order mark, no header, bare line feeds",
         "2026-01-02 03:04:05,1,http://a.test/,k,x k y,c.txt\n2026-01-02 03:04:05,1,http://a.test/,k,x k "
         "y,c.txt",
         {row, row}},
        {"extra columns left out, short rows filled",
         kBom + kHeader + "2026-01-02 03:04:05,1,http://a.test/,k,x k y,c.txt,备注,x\r\n2026,2\r\n",
         {row, {"2026", "2", "", "", "", ""}}},
        {"quoted line breaks and blank lines",
         kHeader + "\r\n\"a\r\nb\",\"c\"\"\"\r\n\r\n",
         {{"a\r\nb", "c\"", "", "", "", ""}}},
        {"empty file", "", {}},
        {"only the mark and the header", kBom + kHeader, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.path() / "r.csv", c.text);
        const HitRecordReading reading = readHitRecord(dir.path() / "r.csv");
        EXPECT_FALSE(reading.error);
        EXPECT_EQ(reading.rows, c.want);
    }
    TempDir dir;
    EXPECT_FALSE(readHitRecord(dir.path() / "missing.csv").error);
    EXPECT_EQ(readHitRecord(dir.path()).error, std::errc::is_a_directory);
}

TEST(HitRecordTest, AFailureToWriteIsAnErrorCode) {
    TempDir dir;
    EXPECT_EQ(HitRecord(dir.path() / "no such folder" / "r.csv").append(makeHit(1, "u", "k", {})),
              std::errc::no_such_file_or_directory);
    EXPECT_TRUE(HitRecord(dir.path()).append(makeHit(1, "u", "k", {})));
}

TEST(HitRecordTest, WritersAtOnceLeaveWholeLines) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / hitRecordFileName();
    ASSERT_FALSE(HitRecord(file).append(makeHit(1, "http://first.test/", "k", {})));
    // Two records on one file: only the end-of-file writes keep their lines apart.
    constexpr int kLines = 300;
    auto writer = [&file](int row) {
        HitRecord record(file);
        for (int i = 0; i < kLines; ++i) {
            const std::string text = "line " + std::to_string(i) + ",\"\r\n" + std::string(200, 'x');
            EXPECT_FALSE(record.append(makeHit(row, "http://t.test/", "k", {text, "k", ""})));
        }
    };
    std::thread first(writer, 2);
    std::thread second(writer, 3);
    first.join();
    second.join();
    const HitRecordReading reading = readHitRecord(file);
    ASSERT_EQ(reading.rows.size(), 1u + 2 * kLines);
    int next[2] = {0, 0};
    for (std::size_t i = 1; i < reading.rows.size(); ++i) {
        const HitRecordRow& row = reading.rows[i];
        ASSERT_TRUE(row.serial == "2" || row.serial == "3") << i;
        int& count = next[row.serial == "3"];
        const std::string text = "line " + std::to_string(count++) + ",\"\r\n" + std::string(200, 'x') + "k";
        ASSERT_EQ(row, hitRecordRow(makeHit(std::stoi(row.serial), "http://t.test/", "k", {text, "", ""})));
    }
}

}  // namespace
}  // namespace qv
