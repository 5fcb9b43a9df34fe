#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <QObject>

#include "monitor/monitor_host.h"

namespace qv {

// The monitor worker's view of the window. The UI thread keeps copies of the interval text and
// the two boxes up to date; the worker reads them under a lock. What the worker shows is merged:
// the latest elapsed time and the latest pass time win and reach the UI thread through one queued
// call, which turns them into the status bar's texts.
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

    // UI thread: shows what the worker told and the queued call has not shown yet. After Stop this
    // leaves nothing of the stopped run to arrive later.
    void flushStatusTexts();

signals:
    // On the UI thread: the texts for the status bar's elapsed-time and last-check parts.
    void elapsedTimeTextChanged(const QString& text);
    void lastCheckTextChanged(const QString& text);

private:
    mutable std::mutex m_mutex;
    std::string m_intervalText;
    bool m_soundEnabled = true;
    bool m_saveEnabled = true;
    int m_concurrentChecks = 1;
    std::optional<std::int64_t> m_pendingElapsed;
    std::optional<CivilTime> m_pendingLastCheck;
    bool m_flushQueued = false;

    // Under the lock: makes sure one queued flush is on its way.
    void queueFlush();
};

}  // namespace qv
