#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QElapsedTimer>
#include <QObject>

#include "monitor/monitor_host.h"

class QTimer;

namespace qv {

// The monitor worker's view of the window. The UI thread keeps copies of the interval text and
// the two boxes up to date; the worker reads them under a lock. What the worker shows is merged:
// the latest elapsed time, pass progress and pass time win and reach the UI thread through one
// queued call, which turns them into the status bar's texts. While a run goes, the elapsed time
// also ticks each second on the UI thread's own clock, so it moves while the worker is busy with a
// long fetch; it only ever moves forward, whichever of the two clocks is ahead. Hits and alerts
// ride on the same queued call, each of them in turn. Its mutex is a leaf lock (docs/threads.md).
class WindowHost final : public QObject, public MonitorHost {
    Q_OBJECT

public:
    explicit WindowHost(QObject* parent = nullptr);

    // UI thread: mirror the controls.
    void setIntervalText(std::string gbk);
    void setSoundEnabled(bool enabled);
    void setSaveEnabled(bool enabled);
    void setConcurrentChecks(int checks);

    std::string intervalText() const override;
    bool soundEnabled() const override;
    bool saveEnabled() const override;
    int concurrentChecks() const override;
    void showElapsedTime(std::int64_t seconds) override;
    void showLastCheck(const CivilTime& time) override;
    void showPassProgress(int done, int total) override;
    void taskHit(const TaskHit& hit) override;
    void taskAlert(const TaskAlert& alert) override;
    void taskChecked(TaskId id, const CivilTime& time) override;

    // UI thread, at Start: the elapsed time counts from now and ticks each second.
    void runStarted();
    // UI thread, after the run has stopped: the elapsed time stops where it stands, what the
    // worker told last shows, and a pass that was under way gives way to the last pass time.
    void runStopped();

    // UI thread: shows what the worker told and the queued call has not shown yet. After Stop this
    // leaves nothing of the stopped run to arrive later.
    void flushStatusTexts();

signals:
    // On the UI thread: the texts for the status bar's elapsed-time and last-check parts. The
    // last-check part shows "检测中 done/total" while a pass runs.
    void elapsedTimeTextChanged(const QString& text);
    void lastCheckTextChanged(const QString& text);
    // On the UI thread, each hit and alert the worker told, in the order it told them.
    void hitTold(const qv::TaskHit& hit);
    void alertTold(const qv::TaskAlert& alert);
    // On the UI thread: the tasks whose checks reached the table, with the local time of each.
    void checksTold(const std::vector<std::pair<qv::TaskId, qv::CivilTime>>& checks);

private:
    mutable std::mutex m_mutex;
    std::string m_intervalText;
    bool m_soundEnabled = true;
    bool m_saveEnabled = true;
    int m_concurrentChecks = 1;
    std::optional<std::int64_t> m_pendingElapsed;
    std::optional<CivilTime> m_pendingLastCheck;
    std::optional<std::pair<int, int>> m_pendingProgress;  // done, total
    bool m_progressAfterLastCheck = false;                 // which of the two pending came last
    // Hits and alerts are few and none may be lost, so each is kept, not merged.
    std::vector<std::variant<TaskHit, TaskAlert>> m_pendingEvents;
    std::vector<std::pair<TaskId, CivilTime>> m_pendingChecks;
    bool m_flushQueued = false;

    // UI thread only.
    QTimer* m_ticker = nullptr;
    QElapsedTimer m_runClock;
    std::int64_t m_shownElapsed = -1;
    QString m_lastCheckText;
    bool m_progressShown = false;

    // Under the lock: makes sure one queued flush is on its way.
    void queueFlush();
    void tick();
    void showElapsed(std::int64_t seconds);
    void showProgress(std::pair<int, int> progress);
};

}  // namespace qv
