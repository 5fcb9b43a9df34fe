#include "app/main_window.h"

#include <utility>

#include <QCheckBox>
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

#include "app/flexible_width.h"
#include "app/home_page.h"
#include "app/interval_edit.h"
#include "app/product.h"
#include "app/qt_text.h"
#include "app/task_table_view.h"
#include "app/window_host.h"
#include "monitor/check_scheduler.h"
#include "monitor/status_texts.h"

// The main window's controls, menus and status bar, as they are laid out.
namespace qv {
namespace {

constexpr int kStatusWidths[3] = {130, 560, 240};
// The widest text the last-check part shows: every unit of the date and time with two digits.
const QString kLongestLastCheckText = QStringLiteral("最近检测：2000年12月28日23时58分58秒");

}  // namespace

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
    m_startButton = new FlexibleWidth<QPushButton>(96, runCaption(false));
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

}  // namespace qv
