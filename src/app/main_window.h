#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>

#include "tasks/task_table.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

namespace qv {

class CheckNowWindow;
class DBusNotifier;
class IntervalEdit;
class MonitorHost;
class RunControl;
class SettingsKeeper;
struct Settings;
class TaskTableModel;
class TaskTableView;
class TrayIcon;
class UnseenHits;
class WindowHost;
struct TaskAlert;
struct TaskHit;

using RunControlFactory = std::function<std::unique_ptr<RunControl>(TaskTable& table, MonitorHost& host,
                                                                    const std::filesystem::path& appDir)>;

// The program's main window. Its controls carry their names as object names. Construction runs
// startUp (working folders, settings and tasks from "配置.ini" in `appDir`); every change is saved
// back soon after (SettingsKeeper), and the first close runs shutDown.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(std::filesystem::path appDir, RunControlFactory runControlFactory = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    TaskTable& taskTable() { return m_table; }
    TaskTableView* taskView() const { return m_view; }
    TaskTableModel* taskModel() const { return m_model; }

    // The Add button and Ctrl+N: a new task, its address cell open for typing.
    void addTask();
    // The Delete button and key: the selected tasks go after one confirmation.
    void deleteSelectedTasks();
    // The Start/Stop button: starts a run when none goes, else stops it; the caption follows.
    void startOrStop();
    // 立即检测 of the task menu and Ctrl+R: the current task checked at once in its own window,
    // whether a run goes on or not; its row stays as it is.
    void checkSelectedTaskNow();

    void openFaqWindow();
    void openCookieGuideWindow();
    void openAboutWindow();
    // 记录 > 命中记录 (Ctrl+H): the hit record window, made once and brought to the front.
    void openRecordWindow();

    // Stops the run, then saves the settings and tasks; runs once, when the window first closes.
    void shutDown();
    // Closes the window and so ends the program, also when closing would leave it in the tray.
    void quit();

    // Hits not seen yet (UnseenHits).
    int unseenHits() const;
    void clearUnseenHits();
    // The tray's 显示窗口: the window in front, active.
    void showWindow();
    TrayIcon* trayIcon() const { return m_tray; }
    DBusNotifier* notifier() const { return m_notifier; }

signals:
    void closed();
    // The hit record window has been opened or brought to the front.
    void recordWindowOpened();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The Start/Stop button's caption while a run goes or not.
    static QString runCaption(bool running);
    void buildControls();
    void buildMenus();
    void buildStatusBar();
    void buildNotifications();
    void tellHit(const TaskHit& hit);
    void tellAlert(const TaskAlert& alert);
    void startUp();
    void makeWorkingDirectories();
    Settings currentSettings() const;
    // Says which character made a cell edit fail; the cell kept its text.
    void tellRefusedText(char32_t character);
    void showTaskMenu(const QPoint& position);

    std::filesystem::path m_appDir;
    TaskTable m_table;
    WindowHost* m_host = nullptr;
    SettingsKeeper* m_settingsKeeper = nullptr;
    TaskTableModel* m_model = nullptr;
    TaskTableView* m_view = nullptr;
    QPushButton* m_startButton = nullptr;
    IntervalEdit* m_intervalEdit = nullptr;
    QSpinBox* m_threadsBox = nullptr;
    QCheckBox* m_soundBox = nullptr;
    QCheckBox* m_saveBox = nullptr;
    QLabel* m_statusParts[3] = {};
    QPointer<QWidget> m_faqWindow;
    QPointer<QWidget> m_cookieGuideWindow;
    QPointer<QWidget> m_aboutWindow;
    TrayIcon* m_tray = nullptr;
    DBusNotifier* m_notifier = nullptr;
    UnseenHits* m_unseenHits = nullptr;
    bool m_quitting = false;
    QPointer<QWidget> m_recordWindow;
    QMenu* m_taskMenu = nullptr;
    // Reads the table from its own thread: closed before the table goes.
    QPointer<CheckNowWindow> m_checkNowWindow;
    bool m_widthsInFile = false;
    bool m_shutDown = false;
    // Declared last: stopped and joined before the host and the table go.
    std::unique_ptr<RunControl> m_runControl;
};

}  // namespace qv
