// The daily check log on real files: one UTF-8 line an event, a file a day, old days removed.
#include "monitor/check_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "monitor/check_cycle.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qv {
namespace {

using test::readFile;
using test::TempDir;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

CheckEvent event(const CivilTime& time, int serial, const std::string& outcome,
                 const std::string& cause = {}) {
    return CheckEvent{time, serial, "http://example.test/" + std::to_string(serial), outcome, cause};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            result.push_back(text.substr(pos) + "<no line end>");
            break;
        }
        result.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return result;
}

TEST(DailyCheckLog, OneUtf8LineAnEventInTheFileOfItsDay) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / logFolder();
    const std::shared_ptr<CheckLog> log = makeDailyCheckLog(folder);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "made on the first write";
    log->record(event({2026, 12, 13, 8, 3, 5}, 1, gbk("正常")));
    log->record(event({2026, 12, 13, 23, 59, 59}, 12, gbk("异常：711 发送请求失败!"),
                      gbk("原因：连接被拒绝，步骤：发送请求，代码 7：Failed\tto connect")));
    log->record({{2026, 12, 14, 0, 0, 0}, 3, gbk("http://例子.test/a\r\nb"), gbk("出现关键词：甲|乙"), ""});
    log->record(event({987, 1, 2, 3, 4, 5}, 4, gbk("正常")));

    EXPECT_EQ(lines(readFile(folder / "2026-12-13.log")),
              (std::vector<std::string>{
                  "2026-12-13 08:03:05\t#1\thttp://example.test/1\t正常\t",
                  "2026-12-13 23:59:59\t#12\thttp://example.test/12\t异常：711 发送请求失败!\t"
                  "原因：连接被拒绝，步骤：发送请求，代码 7：Failed to connect",
              }));
    EXPECT_EQ(
        lines(readFile(folder / "2026-12-14.log")),
        std::vector<std::string>{"2026-12-14 00:00:00\t#3\thttp://例子.test/a  b\t出现关键词：甲|乙\t"});
    EXPECT_EQ(lines(readFile(folder / "0987-01-02.log")),
              std::vector<std::string>{"0987-01-02 03:04:05\t#4\thttp://example.test/4\t正常\t"});
}

TEST(DailyCheckLog, TheFirstWriteOfADayRemovesDayFilesOlderThanThirtyDays) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / logFolder();
    std::filesystem::create_directories(folder / "2025-01-01.log");  // a folder, not a day file
    struct File {
        const char* name;
        bool kept;
    };
    const std::vector<File> files = {
        {"2026-11-12.log", false},    {"2025-12-31.log", false}, {"2026-11-13.log", true},
        {"2026-12-13.log", true},     {"2026-12-20.log", true},  {"2026-02-30.log", true},
        {"2026-11-01.log.bak", true}, {"notes.txt", true},       {"2026-1-01.log", true},
    };
    for (const File& file : files) test::writeFile(folder / file.name, "old\n");
    const std::shared_ptr<CheckLog> log = makeDailyCheckLog(folder);
    log->record(event({2026, 12, 13, 9, 0, 0}, 1, gbk("正常")));
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(std::filesystem::exists(folder / file.name), file.kept);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "2025-01-01.log"));
    EXPECT_EQ(lines(readFile(folder / "2026-12-13.log")).size(), 2u) << "appended to the day's file";

    // A day file that turns old while the program runs goes at the first write of a later day.
    log->record(event({2026, 12, 14, 0, 0, 1}, 1, gbk("正常")));
    EXPECT_FALSE(std::filesystem::exists(folder / "2026-11-13.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "2026-12-13.log"));
}

TEST(DailyCheckLog, WritersOnManyThreadsLeaveWholeLines) {
    TempDir dir;
    const std::shared_ptr<CheckLog> log = makeDailyCheckLog(dir.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log->record(event({2026, 12, 13, 1, 2, 3}, t * 1000 + i, gbk("正常")));
        });
    }
    for (std::thread& writer : writers) writer.join();
    const std::vector<std::string> written = lines(readFile(dir.path() / "2026-12-13.log"));
    ASSERT_EQ(written.size(), 800u);
    for (const std::string& line : written) {
        ASSERT_TRUE(line.starts_with("2026-12-13 01:02:03\t#") && line.ends_with("\t正常\t")) << line;
    }
}

TEST(DailyCheckLog, TheProgramsLogLiesInTheLogFolderBesideIt) {
    TempDir dir;
    const MonitorSeams seams = productionSeams(dir.path());
    ASSERT_NE(seams.log, nullptr);
    seams.log->record(event({2026, 12, 13, 1, 2, 3}, 1, gbk("正常")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "日志" / "2026-12-13.log"));
}

}  // namespace
}  // namespace qv
