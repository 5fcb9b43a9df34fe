#pragma once

#include <array>
#include <mutex>
#include <string>

#include <QObject>

#include "monitor/monitor_host.h"

namespace qv {

// The monitor worker's view of the window. The UI thread keeps copies of the interval text and
// the two boxes up to date; the worker reads them under a lock. Status-bar texts from the worker
// are merged: the latest text of each part wins and reaches the UI thread through one queued call.
class WindowHost final : public QObject, public MonitorHost {
    Q_OBJECT

public:
    static constexpr int kWorkerParts = 2;

    explicit WindowHost(QObject* parent = nullptr);

    // UI thread: mirror the controls.
    void setIntervalText(std::string gbk);
    void setSoundEnabled(bool enabled);
    void setSaveEnabled(bool enabled);

    std::string intervalText() const override;
    bool soundEnabled() const override;
    bool saveEnabled() const override;
    void setStatusBarText(int part, const std::string& text) override;

    // UI thread: shows what the worker wrote and the queued call has not shown yet. After Stop this
    // leaves nothing of the stopped run to arrive later.
    void flushStatusTexts();

signals:
    // On the UI thread: part 0 or 1 of the status bar shows `text`.
    void statusBarTextChanged(int part, const QString& text);

private:
    mutable std::mutex m_mutex;
    std::string m_intervalText;
    bool m_soundEnabled = true;
    bool m_saveEnabled = true;
    std::array<std::string, kWorkerParts> m_pendingTexts;
    std::array<bool, kWorkerParts> m_pendingParts{};
    bool m_flushQueued = false;
};

}  // namespace qv
