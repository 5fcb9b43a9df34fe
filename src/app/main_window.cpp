#include "app/main_window.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/about_window.h"
#include "app/check_now_window.h"
#include "app/cookie_guide_window.h"
#include "app/deletion_question.h"
#include "app/faq_window.h"
#include "app/flexible_width.h"
#include "app/home_page.h"
#include "app/interval_edit.h"
#include "app/message_box.h"
#include "app/notifier.h"
#include "app/outer_size.h"
#include "app/product.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/record_window.h"
#include "app/settings_keeper.h"
#include "app/task_table_model.h"
#include "app/task_table_view.h"
#include "app/tray_icon.h"
#include "app/unseen_hits.h"
#include "app/window_host.h"
#include "monitor/check_scheduler.h"
#include "monitor/run_control.h"
#include "monitor/status_texts.h"
#include "monitor/task_files.h"
#include "tasks/settings.h"

namespace qv {
namespace {

constexpr QSize kOuterSize(926, 335);

// Bring an information window back to the front, or make it.
template <typename Window, typename... Args>
void showInformationWindow(QPointer<QWidget>& slot, Args&&... args) {
    if (slot.isNull()) {
        // No owner: the window stays when the main window is covered and never blocks it.
        auto* window = new Window(std::forward<Args>(args)...);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setFont(programFont());
        slot = window;
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

}  // namespace

QString MainWindow::runCaption(bool running) {
    return running ? QStringLiteral("停止") : QStringLiteral("开始");
}

MainWindow::MainWindow(std::filesystem::path appDir, RunControlFactory runControlFactory, QWidget* parent)
    : QMainWindow(parent), m_appDir(std::move(appDir)) {
    setWindowTitle(QString::fromUtf8(product::kName) + QString::fromUtf8(product::kVersion) +
                   QStringLiteral("（") + QString::fromUtf8(product::kPublisher) + QStringLiteral("）"));
    setWindowIcon(programIcon());
    setFont(programFont());
    m_host = new WindowHost(this);
    m_model = new TaskTableModel(m_table, this);
    // Told once the cell editor has closed: a modal box inside the commit would take the editor's
    // focus and commit it once more.
    connect(m_model, &TaskTableModel::textRefused, this, &MainWindow::tellRefusedText, Qt::QueuedConnection);
    buildControls();
    buildMenus();
    buildStatusBar();
    buildNotifications();
    setOuterSize(this, kOuterSize);
    // Controls stand in their places from the start, not only once the window is first shown.
    layout()->activate();
    centralWidget()->layout()->activate();
    m_runControl = runControlFactory ? runControlFactory(m_table, *m_host, m_appDir)
                                     : makeRunControl(m_table, *m_host, m_appDir);
    // Cookie files and page copies are named by serial: they follow their task when rows go.
    m_table.setRenumberHook([appDir = m_appDir](const std::vector<int>& rows, int taskCountBefore) {
        renumberTaskFiles(appDir, rows, taskCountBefore);
    });
    startUp();
}

MainWindow::~MainWindow() {
    delete m_checkNowWindow;
    m_runControl.reset();
    // The model listens to the table, which goes before the window's children do.
    delete m_model;
    m_model = nullptr;
}

void MainWindow::showTaskMenu(const QPoint& position) {
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid()) return;
    m_view->setCurrentTaskCell(index.row() + 1, index.column());
    m_taskMenu->popup(m_view->viewport()->mapToGlobal(position));
}

void MainWindow::buildNotifications() {
    m_tray = new TrayIcon(this);
    m_unseenHits = new UnseenHits(this, m_tray);
    m_notifier =
        new DBusNotifier([this](const Notice& notice) { m_tray->showMessage(notice.summary, notice.body); },
                         [](const QUrl& page) { QDesktopServices::openUrl(page); }, this);
    connect(m_host, &WindowHost::hitTold, this, &MainWindow::tellHit);
    connect(m_host, &WindowHost::checksTold, m_model, &TaskTableModel::noteChecks);
    connect(m_host, &WindowHost::alertTold, this, &MainWindow::tellAlert);
    connect(m_tray, &TrayIcon::showWindowRequested, this, &MainWindow::showWindow);
    connect(m_tray, &TrayIcon::startOrStopRequested, this, &MainWindow::startOrStop);
    connect(m_tray, &TrayIcon::recordRequested, this, &MainWindow::openRecordWindow);
    // The record lists every hit: opening it is seeing them.
    connect(this, &MainWindow::recordWindowOpened, this, &MainWindow::clearUnseenHits);
    connect(m_tray, &TrayIcon::quitRequested, this, &MainWindow::quit);
    // The session ends: the window closes for good, wherever the choice would keep it.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_quitting = true; });
}

void MainWindow::tellHit(const TaskHit& hit) {
    m_notifier->notify(hitNotice(hit));
    m_unseenHits->hitArrived();
}

void MainWindow::tellAlert(const TaskAlert& alert) { m_notifier->notify(alertNotice(alert)); }

int MainWindow::unseenHits() const { return m_unseenHits->count(); }

void MainWindow::clearUnseenHits() { m_unseenHits->clear(); }

void MainWindow::showWindow() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    clearUnseenHits();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) clearUnseenHits();
}

void MainWindow::startUp() {
    m_table.setUpTaskTable();
    makeWorkingDirectories();
    Settings settings = currentSettings();
    // Thousands of saved tasks are shown in one go rather than announced row by row.
    m_settingsKeeper = new SettingsKeeper(
        settingsFilePath(m_appDir), m_table, [this] { return currentSettings(); }, this);
    m_model->beginBulkChange();
    m_settingsKeeper->load(settings);
    m_model->endBulkChange();
    m_intervalEdit->setLoadedText(toQString(settings.intervalText));
    m_soundBox->setChecked(settings.soundEnabled);
    m_saveBox->setChecked(settings.saveEnabled);
    m_threadsBox->setValue(parseConcurrentChecks(settings.threadsText));
    m_tray->setStayInTray(settings.stayInTray);
    m_widthsInFile = !settings.columnWidths.empty();
    if (m_widthsInFile) m_view->setBaseWidthsText(toQString(settings.columnWidths));
    // Only what changes after the load is a change to save.
    m_settingsKeeper->watch(m_model);
    connect(m_intervalEdit, &QLineEdit::textChanged, m_settingsKeeper, &SettingsKeeper::changed);
    connect(m_soundBox, &QCheckBox::toggled, m_settingsKeeper, &SettingsKeeper::changed);
    connect(m_saveBox, &QCheckBox::toggled, m_settingsKeeper, &SettingsKeeper::changed);
    connect(m_threadsBox, &QSpinBox::valueChanged, m_settingsKeeper, &SettingsKeeper::changed);
    connect(m_tray, &TrayIcon::stayInTrayToggled, m_settingsKeeper, &SettingsKeeper::changed);
    connect(m_view, &TaskTableView::baseWidthsChanged, m_settingsKeeper, &SettingsKeeper::changed);
}

void MainWindow::makeWorkingDirectories() {
    // One level at a time: a file in the way of "网页" leaves both folders below it uncreated.
    const char8_t* names[] = {u8"网页", u8"网页/临时", u8"网页/含关键词", u8"网页/命中记录", u8"cookie"};
    for (const char8_t* name : names) {
        const std::filesystem::path path = m_appDir / std::filesystem::path(name);
        std::error_code error;
        if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
            continue;
        }
        std::filesystem::create_directory(path, error);
    }
}

void MainWindow::shutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    // A cell still being typed into is saved with the rest.
    m_view->commitOpenEdit();
    // A result that lands before the stop is in the table, and so in the file.
    m_runControl->stop();
    m_settingsKeeper->changed();
    m_settingsKeeper->saveNow();
}

Settings MainWindow::currentSettings() const {
    Settings settings;
    settings.intervalText = toGbk(m_intervalEdit->text());
    settings.soundEnabled = m_soundBox->isChecked();
    settings.saveEnabled = m_saveBox->isChecked();
    settings.threadsText = std::to_string(m_threadsBox->value());
    settings.stayInTray = m_tray->stayInTray();
    // Column widths go into the file once someone set one, and then stay there.
    if (m_widthsInFile || !m_view->hasDefaultBaseWidths())
        settings.columnWidths = toGbk(m_view->baseWidthsText());
    return settings;
}

void MainWindow::quit() {
    m_quitting = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_quitting && m_tray->keepsProgramOnClose()) {
        // The run goes on; 显示窗口 brings the window back and 退出 ends the program.
        hide();
        event->ignore();
        return;
    }
    shutDown();
    m_runControl->stop();
    for (QPointer<QWidget>* window : {&m_faqWindow, &m_cookieGuideWindow, &m_aboutWindow, &m_recordWindow}) {
        if (!window->isNull()) (*window)->close();
    }
    if (!m_checkNowWindow.isNull()) m_checkNowWindow->close();
    event->accept();
    emit closed();
}

void MainWindow::addTask() {
    const int row = m_table.addTask();
    m_view->editTaskCell(row, kUrl);
}

void MainWindow::tellRefusedText(char32_t character) {
    const QString code =
        QStringLiteral("%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
    MessageBox::error(QStringLiteral("错误提示"),
                      QStringLiteral("无法保存字符“%1”（U+%2）：程序的文字编码（GBK）中没有这个字符。"
                                     "单元格保持原来的内容。")
                          .arg(QString::fromUcs4(&character, 1), code));
}

void MainWindow::deleteSelectedTasks() {
    const QList<int> rows = m_view->selectedTaskRows();
    if (rows.isEmpty()) {
        MessageBox::error(QStringLiteral("错误提示"), QStringLiteral("你未选择任何行！"));
        return;
    }
    if (!MessageBox::confirm(QStringLiteral("请确认"), deletionQuestion(m_table, rows))) return;
    const int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : int(kUrl);
    // From the bottom up, so that the serials still to be removed stay where they are.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) m_table.removeTask(*row);
    const int lastRow = m_table.rowCount() - 1;
    // The focus stays on the first row number that went (now the next task), or the new last task.
    if (lastRow >= 1) {
        m_view->setCurrentTaskCell(std::min(rows.first(), lastRow), column);
    } else {
        m_view->selectionModel()->clear();
    }
}

void MainWindow::startOrStop() {
    if (!m_runControl->isRunning()) {
        // An address still being typed is checked in this pass.
        m_view->commitOpenEdit();
        m_host->runStarted();
        m_runControl->start();
        m_startButton->setText(runCaption(true));
        m_tray->setRunning(true);
    } else {
        m_runControl->stop();
        // What the stopped run wrote shows now; nothing of it trickles in after the caption changes.
        m_host->runStopped();
        m_model->flushPendingCells();
        m_startButton->setText(runCaption(false));
        m_tray->setRunning(false);
    }
}

void MainWindow::checkSelectedTaskNow() {
    // An address still being typed is the one checked.
    m_view->commitOpenEdit();
    const int row = m_view->currentTaskRow();
    if (row < 1) {
        MessageBox::error(QStringLiteral("错误提示"), QStringLiteral("你未选择任何行！"));
        return;
    }
    if (m_checkNowWindow.isNull()) {
        m_checkNowWindow = new CheckNowWindow(m_table, m_appDir, productionFetch);
        m_checkNowWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_checkNowWindow->check(m_table.taskId(row));
    m_checkNowWindow->show();
    m_checkNowWindow->raise();
    m_checkNowWindow->activateWindow();
}

void MainWindow::openFaqWindow() { showInformationWindow<FaqWindow>(m_faqWindow); }

void MainWindow::openCookieGuideWindow() { showInformationWindow<CookieGuideWindow>(m_cookieGuideWindow); }

void MainWindow::openAboutWindow() { showInformationWindow<AboutWindow>(m_aboutWindow); }

void MainWindow::openRecordWindow() {
    showInformationWindow<RecordWindow>(m_recordWindow, m_appDir);
    emit recordWindowOpened();
}

}  // namespace qv
