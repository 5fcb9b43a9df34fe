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
#include "app/window_host.h"
#include "monitor/check_scheduler.h"
#include "monitor/run_control.h"
#include "monitor/status_texts.h"
#include "monitor/task_files.h"
#include "tasks/settings.h"

namespace qv {
namespace {

constexpr QSize kOuterSize(926, 335);
constexpr int kStatusWidths[3] = {130, 560, 240};
// A deletion asks once, listing the rows; beyond this many the list ends with their number.
constexpr qsizetype kDeletionRowsListed = 15;
constexpr qsizetype kDeletionAddressLength = 80;
// The widest text the last-check part shows: every unit of the date and time with two digits.
const QString kLongestLastCheckText = QStringLiteral("最近检测：2000年12月28日23时58分58秒");

const QString kStartCaption = QStringLiteral("开始");
const QString kStopCaption = QStringLiteral("停止");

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

MainWindow::MainWindow(std::filesystem::path appDir, RunControlFactory runControlFactory, QWidget* parent)
    : QMainWindow(parent), m_appDir(std::move(appDir)) {
    setWindowTitle(QString::fromUtf8(product::kName) + QString::fromUtf8(product::kVersion) +
                   QStringLiteral("（") + QString::fromUtf8(product::kPublisher) + QStringLiteral("）"));
    m_baseTitle = windowTitle();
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

void MainWindow::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("中心区"));
    setCentralWidget(central);

    auto name = [](QWidget* widget, const QString& objectName) {
        widget->setObjectName(objectName);
        return widget;
    };
    // Room between two controls: `preferred` wide while the window has it, down to `least`.
    auto addGap = [](QBoxLayout* layout, int preferred, int least) {
        if (least > 0) layout->addSpacing(least);
        if (preferred > least) {
            layout->addSpacerItem(
                new QSpacerItem(preferred - least, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
        }
    };

    // The buttons at the left, 40 pixels high; each narrows down to its caption in a narrow window.
    m_startButton = new FlexibleWidth<QPushButton>(96, kStartCaption);
    auto* addButton = new FlexibleWidth<QPushButton>(104, QStringLiteral("增加"));
    auto* deleteButton = new FlexibleWidth<QPushButton>(112, QStringLiteral("删除"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    const std::pair<QPushButton*, QString> namedButtons[] = {{m_startButton, QStringLiteral("按钮_开始")},
                                                             {addButton, QStringLiteral("按钮_增加")},
                                                             {deleteButton, QStringLiteral("按钮_删除")}};
    for (const auto& [button, objectName] : namedButtons) {
        if (button != m_startButton) addGap(buttons, 16, 8);
        button->setFixedHeight(40);
        buttons->addWidget(name(button, objectName));
    }

    // The settings at the right edge, one 16-pixel line level with the middle of the buttons.
    // How many tasks a pass checks at once (at most 4 of them on one site).
    auto* threadsLabel = new FlexibleWidth<QLabel>(52, QStringLiteral("并发数："));
    m_threadsBox = new QSpinBox();
    m_threadsBox->setRange(1, kMaxConcurrentChecks);
    m_threadsBox->setValue(kDefaultConcurrentChecks);
    m_threadsBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_threadsBox->setToolTip(QStringLiteral("一次同时检测的任务数（1～64），同一网站最多4个"));
    m_threadsBox->setStyleSheet(QStringLiteral("QSpinBox { padding: 0px; border: 1px solid #7a7a7a; }"));
    m_threadsBox->setFixedWidth(24);
    auto* intervalLabel = new FlexibleWidth<QLabel>(64, QStringLiteral("检测间隔："));
    m_intervalEdit = new IntervalEdit();
    m_intervalEdit->setText(QStringLiteral("5"));
    auto* secondsLabel = new FlexibleWidth<QLabel>(24, QStringLiteral("秒"));
    m_soundBox = new FlexibleWidth<QCheckBox>(80, QStringLiteral("声音提示"));
    m_soundBox->setChecked(true);
    m_saveBox = new FlexibleWidth<QCheckBox>(160, QStringLiteral("保存监控到的网页源文件"));
    m_saveBox->setChecked(true);
    auto* settingsLine = new QHBoxLayout();
    settingsLine->setSpacing(0);
    const struct {
        QWidget* widget;
        QString objectName;
        int gapAfter;  // preferred and least
        int leastGapAfter;
    } settings[] = {
        {threadsLabel, QStringLiteral("标签_threads"), 0, 0},
        {m_threadsBox, QStringLiteral("编辑框_threads"), 12, 4},
        {intervalLabel, QStringLiteral("标签1"), 0, 0},
        {m_intervalEdit, QStringLiteral("编辑框_sleep"), 3, 3},
        {secondsLabel, QStringLiteral("标签2"), 21, 6},
        {m_soundBox, QStringLiteral("选择框_声音"), 8, 6},
        {m_saveBox, QStringLiteral("选择框_保存"), 0, 0},
    };
    for (const auto& setting : settings) {
        setting.widget->setFixedHeight(16);
        settingsLine->addWidget(name(setting.widget, setting.objectName));
        addGap(settingsLine, setting.gapAfter, setting.leastGapAfter);
    }
    auto* settingsColumn = new QVBoxLayout();
    settingsColumn->setSpacing(0);
    settingsColumn->addSpacing(16);
    settingsColumn->addLayout(settingsLine);
    settingsColumn->addStretch(1);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addLayout(buttons);
    top->addStretch(1);
    top->addLayout(settingsColumn);

    // The table takes whatever the window has beyond the controls.
    m_view = new TaskTableView();
    m_view->setObjectName(QStringLiteral("高级表格1"));
    m_view->setTaskModel(m_model);

    auto* page = new QVBoxLayout(central);
    page->setContentsMargins(8, 16, 8, 8);
    page->setSpacing(16);
    page->addLayout(top);
    page->addWidget(m_view, 1);

    m_host->setIntervalText(toGbk(m_intervalEdit->text()));
    m_host->setSoundEnabled(m_soundBox->isChecked());
    m_host->setSaveEnabled(m_saveBox->isChecked());
    m_host->setConcurrentChecks(m_threadsBox->value());
    connect(m_threadsBox, &QSpinBox::valueChanged, m_host, &WindowHost::setConcurrentChecks);
    connect(m_intervalEdit, &QLineEdit::textChanged, m_host,
            [this](const QString& text) { m_host->setIntervalText(toGbk(text)); });
    connect(m_soundBox, &QCheckBox::toggled, m_host, &WindowHost::setSoundEnabled);
    connect(m_saveBox, &QCheckBox::toggled, m_host, &WindowHost::setSaveEnabled);

    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startOrStop);
    connect(addButton, &QPushButton::clicked, this, &MainWindow::addTask);
    connect(deleteButton, &QPushButton::clicked, this, &MainWindow::deleteSelectedTasks);
    connect(m_view, &TaskTableView::deleteRequested, this, &MainWindow::deleteSelectedTasks);
    // Keys for the buttons that work wherever the focus is in the window.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this), &QShortcut::activated, this,
            &MainWindow::addTask);
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
            &MainWindow::startOrStop);

    // A right click on a task: what can be done with that one task.
    m_taskMenu = new QMenu(this);
    m_taskMenu->setObjectName(QStringLiteral("菜单_任务"));
    QAction* checkNow = m_taskMenu->addAction(QStringLiteral("立即检测"));
    checkNow->setObjectName(QStringLiteral("立即检测"));
    checkNow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    checkNow->setShortcutContext(Qt::WindowShortcut);
    // The action's key works with the menu closed too.
    addAction(checkNow);
    connect(checkNow, &QAction::triggered, this, &MainWindow::checkSelectedTaskNow);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &MainWindow::showTaskMenu);
}

void MainWindow::showTaskMenu(const QPoint& position) {
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid()) return;
    m_view->setCurrentTaskCell(index.row() + 1, index.column());
    m_taskMenu->popup(m_view->viewport()->mapToGlobal(position));
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    auto addItem = [this](QMenu* menu, const QString& text, void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, handler);
    };
    QMenu* site = bar->addMenu(QStringLiteral("官网"));
    site->setObjectName(QStringLiteral("菜单_官网"));
    QAction* homePage = site->addAction(QStringLiteral("官方网站"));
    homePage->setObjectName(QStringLiteral("官方网站"));
    connect(homePage, &QAction::triggered, this, [] { openHomePage(); });
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("菜单_帮助"));
    addItem(help, QStringLiteral("常见问题"), &MainWindow::openFaqWindow);
    addItem(help, QStringLiteral("Cookie设置"), &MainWindow::openCookieGuideWindow);
    QMenu* about = bar->addMenu(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("菜单_关于"));
    addItem(about, QStringLiteral("版权"), &MainWindow::openAboutWindow);
    QMenu* record = bar->addMenu(QStringLiteral("记录"));
    record->setObjectName(QStringLiteral("菜单_记录"));
    addItem(record, QStringLiteral("命中记录"), &MainWindow::openRecordWindow);
    record->actions().constLast()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    const StatusTexts& status = statusTexts();
    const QString texts[3] = {toQString(status.elapsedPrefix + status.none),
                              toQString(status.lastCheckPrefix + status.none),
                              QString::fromUtf8(product::kPublisher) + QStringLiteral(" 版权所有")};
    for (int part = 0; part < 3; ++part) {
        auto* label = new FlexibleWidth<QLabel>(kStatusWidths[part], texts[part]);
        label->setObjectName(QStringLiteral("状态条1_%1").arg(part));
        if (part == 0) label->setFixedWidth(kStatusWidths[part]);
        // The time of the last pass gives up its blank room in a narrow window, never its text.
        if (part == 1) label->setMinimumWidth(label->fontMetrics().horizontalAdvance(kLongestLastCheckText));
        // The last part takes what is left of its width at the window's right edge.
        if (part == 2) label->setMaximumWidth(kStatusWidths[part]);
        bar->addWidget(label, part < 2 ? 0 : 1);
        m_statusParts[part] = label;
    }
    connect(m_host, &WindowHost::elapsedTimeTextChanged, m_statusParts[0], &QLabel::setText);
    connect(m_host, &WindowHost::lastCheckTextChanged, m_statusParts[1], &QLabel::setText);
}

void MainWindow::buildNotifications() {
    m_tray = new TrayIcon(this);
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
    if (isActiveWindow()) return;
    ++m_unseenHits;
    showUnseenHits();
    QApplication::alert(this);
}

void MainWindow::tellAlert(const TaskAlert& alert) { m_notifier->notify(alertNotice(alert)); }

void MainWindow::clearUnseenHits() {
    if (m_unseenHits == 0) return;
    m_unseenHits = 0;
    showUnseenHits();
}

void MainWindow::showUnseenHits() {
    setWindowTitle(m_unseenHits > 0 ? m_baseTitle + QStringLiteral(" — %1 个新命中").arg(m_unseenHits)
                                    : m_baseTitle);
    m_tray->setUnseenHits(m_unseenHits);
}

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
    if (!MessageBox::confirm(QStringLiteral("请确认"), deletionQuestion(rows))) return;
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

QString MainWindow::deletionQuestion(const QList<int>& rows) const {
    auto address = [this](int row) {
        QString text = toQString(m_table.cellText(row, kUrl));
        if (text.size() > kDeletionAddressLength) {
            text = text.left(kDeletionAddressLength - 20) + QChar(0x2026) + text.right(19);
        }
        return text;
    };
    if (rows.size() == 1) {
        const QString only = address(rows.first());
        return only.isEmpty()
                   ? QStringLiteral("确定删除第%1行吗？").arg(rows.first())
                   : QStringLiteral("确定删除第%1行（%2）吗？").arg(QString::number(rows.first()), only);
    }
    QString text = QStringLiteral("确定删除以下%1行吗？\n").arg(rows.size());
    for (qsizetype i = 0; i < rows.size() && i < kDeletionRowsListed; ++i) {
        QString shown = address(rows[i]);
        if (shown.isEmpty()) shown = QStringLiteral("（无链接）");
        text += QStringLiteral("\n%1　%2").arg(QString::number(rows[i]), shown);
    }
    if (rows.size() > kDeletionRowsListed) text += QStringLiteral("\n……（共%1行）").arg(rows.size());
    return text;
}

void MainWindow::startOrStop() {
    if (m_startButton->text() == kStartCaption) {
        // An address still being typed is checked in this pass.
        m_view->commitOpenEdit();
        m_host->runStarted();
        m_runControl->start();
        m_startButton->setText(kStopCaption);
        m_tray->setRunning(true);
    } else {
        m_runControl->stop();
        // What the stopped run wrote shows now; nothing of it trickles in after the caption changes.
        m_host->runStopped();
        m_model->flushPendingCells();
        m_startButton->setText(kStartCaption);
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
