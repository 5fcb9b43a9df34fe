// How long the UI thread goes unanswered while the real window monitors 200 local pages (half UTF-8,
// half GBK, copies on) pass after pass without pause: a 10 ms timer on the UI thread notes the gap
// between its ticks from Start to Stop; the largest gap is the figure. For reference, the same run
// notes the gaps while the same passes run on a table of their own that no window shows, so what
// the machine alone costs (a busy worker and nginx on few cores) can be told from what the window
// costs.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "bench_report.h"
#include "common/news_pages.h"
#include "common/quiet_host.h"
#include "monitor/check_cycle.h"
#include "monitor/monitor_host.h"
#include "monitor/run_control.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "support/nginx_server.h"
#include "tasks/profile.h"
#include "tasks/settings.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace {

using qv::bench::median;

constexpr int kPages = 200;
constexpr int kRounds = 3;
constexpr int kPassesPerRound = 10;
constexpr int kTickMs = 10;

// "配置.ini" with no pause between passes, no sound, copies on, and one task a page.
bool writeSettings(const std::filesystem::path& appDir, const std::vector<std::string>& urls) {
    qv::Profile profile;
    profile.write("set", "sleep", "0");
    profile.write("set", "music", qv::utf8ToGbk("假"));
    profile.write("set", "save", qv::utf8ToGbk("真"));
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string section = qv::utf8ToGbk("监控-") + std::to_string(i + 1);
        profile.write(section, qv::utf8ToGbk("启用"), qv::utf8ToGbk("真"));
        profile.write(section, qv::utf8ToGbk("链接"), urls[i]);
        profile.write(section, qv::utf8ToGbk("关键词"), qv::utf8ToGbk("关键词"));
        profile.write(section, "cookie", qv::utf8ToGbk("假"));
    }
    return profile.save(qv::settingsFilePath(appDir));
}

// The window's own host, with the passes counted on the way through.
class PassCountingHost final : public qv::MonitorHost {
public:
    explicit PassCountingHost(qv::MonitorHost& inner) : m_inner(inner) {}
    std::string intervalText() const override { return m_inner.intervalText(); }
    bool soundEnabled() const override { return m_inner.soundEnabled(); }
    bool saveEnabled() const override { return m_inner.saveEnabled(); }
    void showElapsedTime(std::int64_t seconds) override { m_inner.showElapsedTime(seconds); }
    void showLastCheck(const qv::CivilTime& time) override {
        m_passes.fetch_add(1, std::memory_order_relaxed);
        m_inner.showLastCheck(time);
    }
    int passes() const { return m_passes.load(std::memory_order_relaxed); }

private:
    qv::MonitorHost& m_inner;
    std::atomic<int> m_passes{0};
};

// The production run control over the counting host.
class CountingRunControl final : public qv::RunControl {
public:
    CountingRunControl(qv::TaskTable& table, qv::MonitorHost& host, const std::filesystem::path& appDir)
        : m_host(std::make_unique<PassCountingHost>(host)),
          m_inner(qv::makeRunControl(table, *m_host, appDir)) {}
    void start() override { m_inner->start(); }
    void stop() override { m_inner->stop(); }
    bool isRunning() const override { return m_inner->isRunning(); }
    int passes() const { return m_host->passes(); }

private:
    std::unique_ptr<PassCountingHost> m_host;
    std::unique_ptr<qv::RunControl> m_inner;  // joined before the host goes
};

using qv::bench::QuietHost;

// Runs the UI thread's event loop with a 10 ms timer until `finished` says so; gives the largest gap
// between two ticks. `begin` runs from the loop before the first tick is noted.
double largestTickGap(const std::function<void()>& begin, const std::function<bool()>& finished,
                      std::vector<double>& gaps) {
    QElapsedTimer clock;
    qint64 lastTick = -1;
    double largest = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) {
            const double gap = static_cast<double>(now - lastTick) / 1e6;
            gaps.push_back(gap);
            largest = std::max(largest, gap);
        }
        lastTick = now;
        if (finished()) loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        ticker.start();
        begin();
    });
    loop.exec();
    return largest;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QTemporaryDir referenceDir;
    const std::filesystem::path appDir = qv::toPath(dir.path());
    const std::vector<std::string> urls = qv::bench::prepareNewsPages("uistall");
    if (urls.empty() || !writeSettings(appDir, urls)) {
        std::fprintf(stderr, "ui-stall: no local nginx\n");
        return 1;
    }

    CountingRunControl* control = nullptr;
    qv::MainWindow window(appDir, [&control](qv::TaskTable& table, qv::MonitorHost& host,
                                             const std::filesystem::path& dirPath) {
        auto made = std::make_unique<CountingRunControl>(table, host, dirPath);
        control = made.get();
        return made;
    });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    auto* startButton = window.findChild<QPushButton*>(QStringLiteral("按钮_开始"));
    if (startButton == nullptr || control == nullptr) return 1;

    // The reference: the same tasks on a table of their own, copies into a folder of their own.
    const std::filesystem::path referenceAppDir = qv::toPath(referenceDir.path());
    for (const char8_t* folder : {u8"网页", u8"网页/临时", u8"网页/含关键词"}) {
        std::filesystem::create_directory(referenceAppDir / std::filesystem::path(folder));
    }
    qv::TaskTable referenceTable;
    referenceTable.setUpTaskTable();
    for (const std::string& url : urls) {
        const int row = referenceTable.addTask();
        referenceTable.setCellChecked(row, qv::kEnabled, true);
        referenceTable.setCellText(row, qv::kUrl, url);
        referenceTable.setCellText(row, qv::kKeywords, qv::utf8ToGbk("关键词"));
    }
    QuietHost quietHost;
    qv::MonitorSeams referenceSeams = qv::productionSeams(referenceAppDir);
    referenceSeams.sound = std::make_shared<qv::SilentSoundDevice>();

    std::vector<double> windowGaps;
    std::vector<double> referenceGaps;
    double windowLargest = 0;
    double referenceLargest = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> referenceDone{false};
        std::thread referenceWorker;
        const double reference = largestTickGap(
            [&] {
                referenceWorker = std::thread([&] {
                    qv::RunGate gate;
                    qv::CheckCycle cycle(referenceTable, quietHost, referenceSeams, gate);
                    for (int pass = 0; pass < kPassesPerRound; ++pass) cycle.runPass();
                    referenceDone = true;
                });
            },
            [&] { return referenceDone.load(); }, referenceGaps);
        referenceWorker.join();

        const int passesBefore = control->passes();
        const double shown = largestTickGap([&] { startButton->click(); },
                                            [&] {
                                                if (control->passes() < passesBefore + kPassesPerRound) {
                                                    return false;
                                                }
                                                // Stop shows what the run wrote; its cost counts too.
                                                startButton->click();
                                                return true;
                                            },
                                            windowGaps);
        std::printf("round %d: largest gap %.1f ms in the window, %.1f ms without it\n", round + 1, shown,
                    reference);
        windowLargest = std::max(windowLargest, shown);
        referenceLargest = std::max(referenceLargest, reference);
    }
    window.close();

    std::printf(
        "%d passes over %d pages in the window: %zu ticks, median gap %.1f ms; largest without "
        "the window %.1f ms\n",
        control->passes(), kPages, windowGaps.size(), median(windowGaps), referenceLargest);
    qv::bench::reportMillis("ui-stall", windowLargest, 50);
    return 0;
}
