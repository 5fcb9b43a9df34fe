#include "monitor/check_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day dateOf(int year, int month, int day) {
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}};
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string dateText(const year_month_day& date) {
    std::string year = std::to_string(static_cast<int>(date.year()));
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + twoDigits(static_cast<int>(static_cast<unsigned>(date.month()))) + "-" +
           twoDigits(static_cast<int>(static_cast<unsigned>(date.day())));
}

// The day a file "YYYY-MM-DD.log" is named after; nothing for any other name.
std::optional<sys_days> dayOfFileName(const std::string& name) {
    if (name.size() != 14 || !name.ends_with(".log") || name[4] != '-' || name[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < lengths[i]; ++j) {
            const char c = name[starts[i] + j];
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    const year_month_day date = dateOf(parts[0], parts[1], parts[2]);
    if (!date.ok()) return std::nullopt;
    return sys_days{date};
}

// One field of a line: UTF-8, with no tab or line break of its own.
std::string field(const std::string& gbk) {
    std::string text = gbkToUtf8(gbk);
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

class DailyCheckLog final : public CheckLog {
public:
    DailyCheckLog(std::filesystem::path folder, int keepDays)
        : m_folder(std::move(folder)), m_keepDays(keepDays) {}
    ~DailyCheckLog() override {
        if (m_file != nullptr) std::fclose(m_file);
    }
    DailyCheckLog(const DailyCheckLog&) = delete;
    DailyCheckLog& operator=(const DailyCheckLog&) = delete;

    void record(const CheckEvent& event) override {
        const sys_days day{dateOf(event.time.year, event.time.month, event.time.day)};
        std::string line = numericDateTimeText(event.time);
        line +=
            "\t#" + std::to_string(event.serial) + "\t" + field(event.address) + "\t" + field(event.outcome);
        line += "\t" + field(event.cause) + "\n";

        std::lock_guard lock(m_mutex);
        if (!m_day || *m_day != day) openDay(day);
        if (m_file == nullptr) return;
        std::fwrite(line.data(), 1, line.size(), m_file);
        // Each line reaches the file at once, so a crash or a kill loses none.
        std::fflush(m_file);
    }

private:
    void openDay(sys_days day) {
        if (m_file != nullptr) std::fclose(m_file);
        m_file = nullptr;
        m_day = day;
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        removeOldFiles(day);
        const std::filesystem::path path = m_folder / (dateText(year_month_day(day)) + ".log");
        m_file = std::fopen(path.c_str(), "ab");
    }

    void removeOldFiles(sys_days today) {
        const sys_days oldestKept = today - std::chrono::days(m_keepDays);
        std::error_code error;
        for (std::filesystem::directory_iterator entry(m_folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::optional<sys_days> fileDay = dayOfFileName(entry->path().filename().string());
            std::error_code ignored;
            if (fileDay && *fileDay < oldestKept && entry->is_regular_file(ignored)) {
                std::filesystem::remove(entry->path(), ignored);
            }
        }
    }

    const std::filesystem::path m_folder;
    const int m_keepDays;
    std::mutex m_mutex;
    std::optional<sys_days> m_day;
    std::FILE* m_file = nullptr;
};

}  // namespace

const std::filesystem::path& logFolder() {
    static const std::filesystem::path folder("日志");
    return folder;
}

std::shared_ptr<CheckLog> makeDailyCheckLog(std::filesystem::path folder, int keepDays) {
    return std::make_shared<DailyCheckLog>(std::move(folder), keepDays);
}

}  // namespace qv
