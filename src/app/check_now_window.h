#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <QWidget>

#include "monitor/check_cycle.h"
#include "tasks/task_table.h"

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace qv {

struct CheckNowReport;

// 立即检测: checks one task at once, off the UI thread, and shows what came back: the final address,
// the status line and the response headers, the charset and why, the size, the time, the failure
// cause, and each keyword found or not with the text around it. The table is left as it is.
// Closing the window (or checking again) abandons a check under way; nothing of it shows later.
// The table must outlive the window.
class CheckNowWindow final : public QWidget {
    Q_OBJECT

public:
    CheckNowWindow(const TaskTable& table, std::filesystem::path appDir, FetchFunction fetch,
                   QWidget* parent = nullptr);
    ~CheckNowWindow() override;

    // Checks task `id`, abandoning the check under way.
    void check(TaskId id);
    // The 重新检测 button: the same task once more.
    void checkAgain();
    bool isChecking() const { return m_worker != nullptr && !m_shown; }

signals:
    // A check's report is on show.
    void reportShown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Worker;

    // UI thread: shows the report the current worker left, if any.
    Q_INVOKABLE void takeReport();

    void abandon();
    void showReport(const CheckNowReport& report);
    void clearReport();
    void showKeywords(const CheckNowReport& report);

    const TaskTable& m_table;
    std::filesystem::path m_appDir;
    FetchFunction m_fetch;
    TaskId m_task = 0;
    // Counts checks, so that a report posted by an abandoned one is dropped when it arrives.
    bool m_shown = false;
    std::unique_ptr<Worker> m_worker;

    QLabel* m_taskLabel = nullptr;
    QLabel* m_progress = nullptr;
    QFormLayout* m_form = nullptr;
    QLabel* m_finalUrl = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_charset = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_verdict = nullptr;
    QPlainTextEdit* m_headers = nullptr;
    QTextBrowser* m_keywords = nullptr;
    QPushButton* m_againButton = nullptr;
};

}  // namespace qv
