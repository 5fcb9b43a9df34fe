#include "app/main_window.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/about_window.h"
#include "app/cookie_guide_window.h"
#include "app/faq_window.h"
#include "app/flexible_width.h"
#include "app/home_page.h"
#include "app/interval_edit.h"
#include "app/message_box.h"
#include "app/outer_size.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/task_table_model.h"
#include "app/task_table_view.h"
#include "app/window_host.h"
#include "monitor/run_control.h"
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
template <typename Window>
void showInformationWindow(QPointer<QWidget>& slot) {
    if (slot.isNull()) {
        // No owner: the window stays when the main window is covered and never blocks it.
        auto* window = new Window();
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
    setWindowTitle(QStringLiteral("Quorvexa1.7（Zelbrin软件）"));
    setFont(programFont());
    m_host = new WindowHost(this);
    m_model = new TaskTableModel(m_table, this);
    buildControls();
    buildMenus();
    buildStatusBar();
    setOuterSize(this, kOuterSize);
    m_runControl = runControlFactory ? runControlFactory(m_table, *m_host, m_appDir)
                                     : makeRunControl(m_table, *m_host, m_appDir);
    startUp();
}

MainWindow::~MainWindow() {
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

    // The buttons at the left, 40 pixels high; each narrows down to its caption in a narrow window.
    m_startButton = new FlexibleWidth<QPushButton>(96, kStartCaption);
    auto* addButton = new FlexibleWidth<QPushButton>(104, QStringLiteral("增加"));
    auto* deleteButton = new FlexibleWidth<QPushButton>(112, QStringLiteral("删除"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    const std::pair<QPushButton*, QString> namedButtons[] = {{m_startButton, QStringLiteral("按钮_开始")},
                                                             {addButton, QStringLiteral("按钮_增加")},
                                                             {deleteButton, QStringLiteral("按钮_删除")}};
    for (const auto& [button, objectName] : namedButtons) {
        button->setFixedHeight(40);
        buttons->addWidget(name(button, objectName));
    }

    // The settings at the right edge, one 16-pixel line level with the middle of the buttons.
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
        int spaceAfter;
    } settings[] = {
        {intervalLabel, QStringLiteral("标签1"), 0},   {m_intervalEdit, QStringLiteral("编辑框_sleep"), 3},
        {secondsLabel, QStringLiteral("标签2"), 21},   {m_soundBox, QStringLiteral("选择框_声音"), 8},
        {m_saveBox, QStringLiteral("选择框_保存"), 0},
    };
    for (const auto& setting : settings) {
        setting.widget->setFixedHeight(16);
        settingsLine->addWidget(name(setting.widget, setting.objectName));
        if (setting.spaceAfter > 0) settingsLine->addSpacing(setting.spaceAfter);
    }
    auto* settingsColumn = new QVBoxLayout();
    settingsColumn->setSpacing(0);
    settingsColumn->addSpacing(16);
    settingsColumn->addLayout(settingsLine);
    settingsColumn->addStretch(1);

    auto* top = new QHBoxLayout();
    top->setSpacing(16);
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
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    const QString texts[3] = {QStringLiteral("运行时长：无"), QStringLiteral("最近检测：无"),
                              QStringLiteral("Zelbrin软件 版权所有")};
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
    connect(m_host, &WindowHost::statusBarTextChanged, this, [this](int part, const QString& text) {
        if (part >= 0 && part < 2) m_statusParts[part]->setText(text);
    });
}

void MainWindow::startUp() {
    m_table.setUpTaskTable();
    makeWorkingDirectories();
    Settings settings = currentSettings();
    // Thousands of saved tasks are shown in one go rather than announced row by row.
    m_model->beginBulkChange();
    loadSettings(settingsFilePath(m_appDir), settings, m_table);
    m_model->endBulkChange();
    m_intervalEdit->setLoadedText(toQString(settings.intervalText));
    m_soundBox->setChecked(settings.soundEnabled);
    m_saveBox->setChecked(settings.saveEnabled);
    m_widthsInFile = !settings.columnWidths.empty();
    if (m_widthsInFile) m_view->setBaseWidthsText(toQString(settings.columnWidths));
}

void MainWindow::makeWorkingDirectories() {
    // One level at a time: a file in the way of "网页" leaves both folders below it uncreated.
    const char8_t* names[] = {u8"网页", u8"网页/临时", u8"网页/含关键词", u8"cookie"};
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
    saveSettings(settingsFilePath(m_appDir), currentSettings(), m_table);
}

Settings MainWindow::currentSettings() const {
    Settings settings;
    settings.intervalText = toGbk(m_intervalEdit->text());
    settings.soundEnabled = m_soundBox->isChecked();
    settings.saveEnabled = m_saveBox->isChecked();
    // Column widths go into the file once someone set one, and then stay there.
    if (m_widthsInFile || !m_view->hasDefaultBaseWidths())
        settings.columnWidths = toGbk(m_view->baseWidthsText());
    return settings;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shutDown();
    m_runControl->stop();
    for (QPointer<QWidget>* window : {&m_faqWindow, &m_cookieGuideWindow, &m_aboutWindow}) {
        if (!window->isNull()) (*window)->close();
    }
    event->accept();
    emit closed();
}

void MainWindow::addTask() {
    const int row = m_table.addTask();
    m_view->editTaskCell(row, kUrl);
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
    QString text = rows.size() == 1 ? QStringLiteral("确定删除第%1行吗？").arg(rows.first())
                                    : QStringLiteral("确定删除以下%1行吗？").arg(rows.size());
    text += QLatin1Char('\n');
    for (qsizetype i = 0; i < rows.size() && i < kDeletionRowsListed; ++i) {
        QString address = toQString(m_table.cellText(rows[i], kUrl));
        if (address.isEmpty()) address = QStringLiteral("（无链接）");
        if (address.size() > kDeletionAddressLength) {
            address = address.left(kDeletionAddressLength - 20) + QChar(0x2026) + address.right(19);
        }
        text += QStringLiteral("\n%1　%2").arg(QString::number(rows[i]), address);
    }
    if (rows.size() > kDeletionRowsListed) text += QStringLiteral("\n……（共%1行）").arg(rows.size());
    return text;
}

void MainWindow::startOrStop() {
    if (m_startButton->text() == kStartCaption) {
        // An address still being typed is checked in this pass.
        m_view->commitOpenEdit();
        m_runControl->start();
        m_startButton->setText(kStopCaption);
    } else {
        m_runControl->stop();
        // What the stopped run wrote shows now; nothing of it trickles in after the caption changes.
        m_host->flushStatusTexts();
        m_model->flushPendingCells();
        m_startButton->setText(kStartCaption);
    }
}

void MainWindow::openFaqWindow() { showInformationWindow<FaqWindow>(m_faqWindow); }

void MainWindow::openCookieGuideWindow() { showInformationWindow<CookieGuideWindow>(m_cookieGuideWindow); }

void MainWindow::openAboutWindow() { showInformationWindow<AboutWindow>(m_aboutWindow); }

}  // namespace qv
