#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <QColor>
#include <QString>
#include <QStringList>

#include "app/main_window.h"
#include "monitor/run_control.h"

namespace qv::test {

// Records Start and Stop instead of running the monitor; keeps the host it was given.
class RecordingRunControl final : public RunControl {
public:
    void start() override {
        ++starts;
        running = true;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }

    int starts = 0;
    int stops = 0;
    bool running = false;
};

struct RecordedRun {
    RecordingRunControl* control = nullptr;
    MonitorHost* host = nullptr;
};

// A main window over `appDir` whose Start button drives a RecordingRunControl.
std::unique_ptr<MainWindow> makeWindow(const QString& appDir, RecordedRun* run = nullptr);

// What the view shows of task row `tableRow`: the status, its colour and the tick.
struct RowView {
    QString status;
    QColor colour;
    bool enabled = false;
    bool operator==(const RowView&) const = default;
};
RowView rowView(const MainWindow& window, int tableRow);

// Writes "配置.ini" into `appDir` (the interval, no sound, copies kept, the tasks given as
// "启用|链接|关键词" lines) and shows the real window, with the real monitor, over that folder.
std::unique_ptr<MainWindow> openMonitoringWindow(const QString& appDir, const QString& interval,
                                                 const QStringList& tasks);

// "配置.ini" in `appDir`, written from or read into UTF-8.
void writeSettingsFile(const QString& appDir, const QString& utf8);
QString readSettingsFile(const QString& appDir);

}  // namespace qv::test
