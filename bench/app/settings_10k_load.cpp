// Start-up with 10,000 saved tasks: loading them into the real window and showing it, beside
// parsing the same file with the profile engine and reading every value.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "bench_report.h"
#include "tasks/profile.h"
#include "tasks/settings.h"
#include "tasks/task_table.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace {

using qv::bench::median;
using qv::bench::millisSince;

// Number of tasks written to the file. The window check below expects kTasks + 1 rows, so changing
// this also changes that check.
constexpr int kTasks = 10000;
// Number of measured rounds of each kind. The median of 5 sorted times is the third one, so a
// single slow round does not move the figure.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// Builds the settings file once: one "set" block, then one block for each task number from 1 to
// kTasks, each with the four task keys. Every third task (i = 3, 6, ...) is written disabled. The
// keywords are converted from UTF-8 to GBK before the task number is appended.
void writeTasks(const std::filesystem::path& file) {
    qv::Profile profile;
    profile.write("set", "sleep", "5");
    for (int i = 1; i <= kTasks; ++i) {
        const std::string section = qv::taskSectionName(i);
        profile.write(section, qv::taskKeyName(qv::kEnabled), qv::truthText(i % 3 != 0));
        profile.write(section, qv::taskKeyName(qv::kUrl),
                      "https://www.example.com/forum/thread-" + std::to_string(i) + ".html");
        profile.write(section, qv::taskKeyName(qv::kKeywords),
                      qv::utf8ToGbk("关键词|降价|Zelbrin软件") + std::to_string(i));
        profile.write(section, qv::taskKeyName(qv::kUseCookie), qv::truthText(false));
    }
    profile.save(file);
}

// The file work alone: parse, list the blocks and read every value.
double parseOnce(const std::filesystem::path& file) {
    const auto start = Clock::now();
    const qv::Profile profile = qv::Profile::load(file);
    std::size_t bytes = 0;
    // Of the three "set" keys read here, only "sleep" was written. The byte total exists so that
    // the reads feed a value the run then checks.
    for (const char* key : {"sleep", "music", "save"}) bytes += profile.read("set", key).size();
    // The key names are built once per call, before the section loop, rather than once per
    // section.
    const std::string keys[] = {qv::taskKeyName(qv::kEnabled), qv::taskKeyName(qv::kUrl),
                                qv::taskKeyName(qv::kKeywords), qv::taskKeyName(qv::kUseCookie)};
    // Walks whatever sections the parsed file lists and reads the four task keys from each.
    for (const std::string& section : profile.sectionNames()) {
        for (const std::string& key : keys) bytes += profile.read(section, key).size();
    }
    // The clock stops before the check, so the check is not timed. A zero total means nothing was
    // read, and the run aborts instead of reporting a time.
    const double millis = millisSince(start);
    if (bytes == 0) std::abort();
    return millis;
}

// The window: start-up fills the table, then the window is shown and painted.
double loadAndShowOnce(const std::filesystem::path& appDir) {
    const auto start = Clock::now();
    // A new window is built on every call, so each round pays the full start-up from appDir,
    // including loading the settings file.
    qv::MainWindow window(appDir);
    window.show();
    // Waiting for exposure puts the first show inside the timed span. A window that never appears
    // aborts the run.
    if (!QTest::qWaitForWindowExposed(&window)) std::abort();
    // Drains the pending events so that the painting queued by the show is counted in the time.
    QApplication::processEvents();
    const double millis = millisSince(start);
    // Checked after the clock stops: the table must report kTasks + 1 rows (10,001 here), and any
    // other count aborts.
    if (window.taskTable().rowCount() != kTasks + 1) std::abort();
    return millis;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Falls back to the offscreen platform only when QT_QPA_PLATFORM is unset or empty, so a
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The temporary directory serves as the app folder and is removed when dir goes out of scope
    // at the end of main.
    QTemporaryDir dir;
    const std::filesystem::path appDir = qv::toPath(dir.path());
    const std::filesystem::path file = qv::settingsFilePath(appDir);
    writeTasks(file);

    std::vector<double> parse;
    std::vector<double> window;
    // The warm-up time is discarded; only the rounds that follow are kept.
    loadAndShowOnce(appDir);  // warm-up: fonts, styles
    // Parse and window runs alternate within each round, so a slow stretch of the machine tends to
    // fall on both.
    for (int round = 0; round < kRounds; ++round) {
        parse.push_back(parseOnce(file));
        window.push_back(loadAndShowOnce(appDir));
    }
    const double parseMs = median(parse);
    const double windowMs = median(window);
    std::printf("parse %d tasks: %.1f ms, load and show in the window: %.1f ms\n", kTasks, parseMs, windowMs);
    // The goal is a window time of at most three times the parse time. For example, 30 ms to parse
    // and 84 ms in the window give a ratio of 2.80, which passes.
    qv::bench::reportRatio("settings-10k-load", windowMs / parseMs, 3.0, true);
    return 0;
}
