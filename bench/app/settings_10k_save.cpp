// Shutdown with 10,000 tasks: saving them from the real window, beside writing the same file with
// the profile engine.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>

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

// Number of tasks to save. The window must load kTasks + 1 rows before its save is timed.
constexpr int kTasks = 10000;
// Number of measured rounds of each kind; the median of 5 is the third-fastest.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// One task's four values, in the order writeOnce writes them to the task keys.
struct Task {
    std::string enabled, url, keywords, cookie;
};

// Builds all task values once, outside any timing. Task i (1-based) is enabled unless i is a
// multiple of 3. Its keywords are GBK text with i appended.
std::vector<Task> makeTasks() {
    std::vector<Task> tasks;
    for (int i = 1; i <= kTasks; ++i) {
        tasks.push_back({qv::truthText(i % 3 != 0),
                         "https://www.example.com/forum/thread-" + std::to_string(i) + ".html",
                         qv::utf8ToGbk("关键词|降价|Zelbrin软件") + std::to_string(i), qv::truthText(false)});
    }
    return tasks;
}

// The file work alone: read the file there is, write every value into it and replace it.
double writeOnce(const std::filesystem::path& file, const std::vector<Task>& tasks) {
    // The key names are built before the clock starts, so only the load, the writes and the save
    // are timed.
    const std::string keys[] = {qv::taskKeyName(qv::kEnabled), qv::taskKeyName(qv::kUrl),
                                qv::taskKeyName(qv::kKeywords), qv::taskKeyName(qv::kUseCookie)};
    const auto start = Clock::now();
    // Loads the file left by the previous call, so after the first call every write replaces a
    // value that is already there.
    qv::Profile profile = qv::Profile::load(file);
    profile.write("set", "sleep", "5");
    profile.write("set", "music", qv::truthText(true));
    profile.write("set", "save", qv::truthText(true));
    // tasks is 0-based while section numbers start at 1, so tasks[0] goes to section 1.
    for (int i = 0; i < kTasks; ++i) {
        const std::string section = qv::taskSectionName(i + 1);
        const Task& task = tasks[i];
        profile.write(section, keys[0], task.enabled);
        profile.write(section, keys[1], task.url);
        profile.write(section, keys[2], task.keywords);
        profile.write(section, keys[3], task.cookie);
    }
    // A failed save aborts instead of reporting the time of a write that did not happen.
    if (!profile.save(file)) std::abort();
    return millisSince(start);
}

double saveFromWindowOnce(const std::filesystem::path& appDir) {
    // The window loads the file that writeOnce left, which must hold every task. Construction and
    // this check stay outside the timed span.
    qv::MainWindow window(appDir);
    if (window.taskTable().rowCount() != kTasks + 1) std::abort();
    const auto start = Clock::now();
    // Only shutDown is timed.
    window.shutDown();
    return millisSince(start);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path appDir = qv::toPath(dir.path());
    const std::filesystem::path file = qv::settingsFilePath(appDir);
    const std::vector<Task> tasks = makeTasks();
    // One untimed write before the rounds gives the first window a full file to load and the first
    // timed writeOnce a full file to read.
    writeOnce(file, tasks);

    std::vector<double> write;
    std::vector<double> window;
    // Each round times the engine write and then the window save, so both share the machine's slow
    // stretches alike.
    for (int round = 0; round < kRounds; ++round) {
        write.push_back(writeOnce(file, tasks));
        window.push_back(saveFromWindowOnce(appDir));
    }
    const double writeMs = median(write);
    const double windowMs = median(window);
    std::printf("write %d tasks: %.1f ms, save from the window: %.1f ms\n", kTasks, writeMs, windowMs);
    // The goal is a window save of at most three times the engine write. For example, 40 ms
    // against 100 ms gives 2.50.
    qv::bench::reportRatio("settings-10k-save", windowMs / writeMs, 3.0, true);
    return 0;
}
