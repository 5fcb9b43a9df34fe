/*
 * Builds real MainWindow instances over a fresh temporary folder and drives them through clicks,
 * keys, input-method events and direct calls. It then checks the controls, the task table, the
 * message boxes and what the settings file holds once the window closes. taskTable() numbers tasks
 * from 1 and counts an extra row, so rowCount() is one more than the number of tasks, and task r
 * is row r - 1 of the view's model. MessageBox::setNextAnswer is set before any step that asks a
 * question, and lastShown() reads back that box's title, text and buttons. Passing a RecordedRun
 * to makeWindow exposes the host a worker would call and counts starts and stops.
 */
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/qt_translations.h"
#include "app/task_table_model.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "monitor/monitor_host.h"
#include "tasks/profile.h"
#include "tasks/settings.h"
#include "text/codepage.h"

using namespace qv;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

template <typename T>
T* child(QWidget* window, const char* name) {
    // Returns nullptr after the warning, so a failed lookup names the control in the log before
    // the caller's own check fails.
    T* found = window->findChild<T*>(u(name));
    if (found == nullptr) qWarning("no child named %s", name);
    return found;
}

// A settings file of `count` tasks whose addresses are http://N.example/.
QString settingsWithTasks(int count) {
    QString file = u("[set]\n");
    // Sections are numbered from 1, so 3 gives 监控-1 to 监控-3; a count of 0 leaves only the [set]
    // header.
    for (int row = 1; row <= count; ++row)
        file += QStringLiteral("[监控-%1]\n链接=http://%1.example/\n").arg(row);
    return file;
}

QString cellText(MainWindow& window, int row, int column) {
    return toQString(window.taskTable().cellText(row, column));
}

// The box that refuses a cell edit.
QString refusalText(const QString& character, const char* code) {
    // %1 takes the refused character and %2 its code point in hex, for example 가 with AC00.
    return u("无法保存字符“%1”（U+%2）：程序的文字编码（GBK）中没有这个字符。单元格保持原来的内容。")
        .arg(character, u(code));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole run. The Chinese standard button texts checked in the real message
    // boxes are expected to come from these translations.
    void initTestCase() { QVERIFY(installQtTranslations()); }
    // Each test function gets its own empty folder; emplace replaces the previous one.
    void init() { QVERIFY(m_dir.emplace().isValid()); }
    void cleanup() { m_dir.reset(); }

    void firstStartMakesFoldersAndSampleTasks();
    void controlsStandWhereTheyBelong();
    void aFileInTheWayBlocksTheFoldersBelowIt();
    void loadEdgeCases_data();
    void loadEdgeCases();
    void editsSurviveARestart();
    void intervalBoxTakesDigitsAndKeepsWhatWasLoaded_data();
    void intervalBoxTakesDigitsAndKeepsWhatWasLoaded();
    void addDeleteRenumberAndFocus();
    void cancelDeletesNothing();
    void addShowsSelectsAndOpensTheNewRow();
    void severalRowsGoAfterOneConfirmation();
    void keysAddStartAndStop();
    void realMessageBoxesHaveNoIconNoOwnerAndChineseButtons();
    void aDeletedTaskDoesNotComeBack();
    void cellsToggleAndProtectTheirColumns();
    void cellTextGbkCannotHoldIsRefused_data();
    void cellTextGbkCannotHoldIsRefused();
    void startButtonCaptionIsTheRunState();
    void workerStatusTextsReachTheStatusBar();
    void passProgressShowsUntilThePassEndsOrTheRunStops();
    void threadsBoxLoadsClampsReachesTheWorkerAndSaves();

private:
    QString dir() const { return m_dir->path(); }
    QString path(const char* utf8) const { return dir() + QLatin1Char('/') + u(utf8); }
    std::optional<QTemporaryDir> m_dir;
};

void MainWindowTest::firstStartMakesFoldersAndSampleTasks() {
    {
        // The window lives in its own block, so it is destroyed before the settings file is read
        // back below.
        auto window = test::makeWindow(dir());
        for (const char* folder : {"网页", "网页/临时", "网页/含关键词", "网页/命中记录", "cookie"}) {
            QVERIFY2(QFileInfo(path(folder)).isDir(), folder);
        }
        MainWindow& w = *window;
        // Three rows are row 0 plus the two sample tasks.
        QCOMPARE(w.taskTable().rowCount(), 3);
        QCOMPARE(cellText(w, 1, kUrl), u("http://www.zelbrin.com/"));
        QCOMPARE(cellText(w, 2, kUrl), u("https://www.baidu.com/"));
        QCOMPARE(cellText(w, 2, kKeywords), u("百度|关键词2"));
        QVERIFY(w.taskTable().cellChecked(1, kEnabled));
        QVERIFY(w.taskTable().cellChecked(2, kEnabled));
        QCOMPARE(cellText(w, 1, kStatus), u("初始"));
        QCOMPARE(child<QLineEdit>(&w, "编辑框_sleep")->text(), u("5"));
        QVERIFY(child<QCheckBox>(&w, "选择框_声音")->isChecked());
        QVERIFY(child<QCheckBox>(&w, "选择框_保存")->isChecked());
        QVERIFY(!QFileInfo::exists(path("配置.ini")));
        w.close();
    }
    const Profile saved = Profile::load(settingsFilePath(toPath(dir())));
    // Section names are stored as GBK bytes, so the expected names go through utf8ToGbk. The ASCII
    // name set is the same bytes in both encodings.
    const std::vector<std::string> want = {"set", utf8ToGbk("监控-1"), utf8ToGbk("监控-2")};
    QVERIFY(saved.sectionNames() == want);
    QCOMPARE(toQString(saved.read("set", "sleep")), u("5"));
    // Keys are GBK as well, so 链接 is converted before the lookup.
    QCOMPARE(toQString(saved.read(utf8ToGbk("监控-2"), utf8ToGbk("链接"))), u("https://www.baidu.com/"));
}

void MainWindowTest::controlsStandWhereTheyBelong() {
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), u("Quorvexa1.7（Zelbrin软件）"));
    // 926 × 335 is the frame's first size, border included.
    QCOMPARE(w.frameGeometry().size(), QSize(926, 335));
    // The places of a 920-pixel wide inside; the settings keep their distance from the right edge
    // and the table takes the rest, whatever the frame leaves of the width.
    const QSize inside = w.centralWidget()->size();
    // right is what the inside has beyond 920 pixels. For example, an inside 918 wide gives -2,
    // and every control placed by the right edge moves 2 pixels left.
    const int right = inside.width() - 920;
    // The interval box is as wide as six digits need; the label before it moves to make room.
    const int edit = child<QLineEdit>(&w, "编辑框_sleep")->width();
    QVERIFY(edit > 24);
    // Positions chain leftwards from the interval box. With right 0 and an edit 40 wide, 标签1 sits
    // at 616 - 40 - 64 = 512, the threads box 12 + 24 further left at 476, and its label 52 more
    // at 424.
    const struct {
        const char* name;
        QRect rect;
        const char* text;
    } controls[] = {
        {"按钮_开始", {8, 16, 96, 40}, "开始"},
        {"按钮_增加", {120, 16, 104, 40}, "增加"},
        {"按钮_删除", {240, 16, 112, 40}, "删除"},
        {"标签_threads", {616 + right - edit - 64 - 12 - 24 - 52, 32, 52, 16}, "并发数："},
        {"编辑框_threads", {616 + right - edit - 64 - 12 - 24, 32, 24, 16}, "8"},
        {"标签1", {616 + right - edit - 64, 32, 64, 16}, "检测间隔："},
        {"编辑框_sleep", {616 + right - edit, 32, edit, 16}, "5"},
        {"标签2", {619 + right, 32, 24, 16}, "秒"},
        {"选择框_声音", {664 + right, 32, 80, 16}, "声音提示"},
        {"选择框_保存", {752 + right, 32, 160, 16}, "保存监控到的网页源文件"},
        {"高级表格1", {8, 72, inside.width() - 16, inside.height() - 80}, ""},
    };
    for (const auto& c : controls) {
        QWidget* control = child<QWidget>(&w, c.name);
        QVERIFY2(control != nullptr, c.name);
        QCOMPARE(control->geometry(), c.rect);
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
        if (auto* spin = qobject_cast<QSpinBox*>(control)) text = spin->text();
        QCOMPARE(text, u(c.text));
        // Nothing is cut: the text fits the control that shows it.
        if (!text.isEmpty() && qobject_cast<QPushButton*>(control) == nullptr) {
            QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= control->width(), c.name);
        }
    }
    // The grid: column widths and header texts, and the time of each task's last check after them.
    // The address, keyword and status columns share what the table has beside the others, in the
    // proportions of their first widths.
    auto* view = child<TaskTableView>(&w, "高级表格1");
    const int widths[] = {40, 40, 240, 200, 160, 200, 72};
    const char* headers[] = {
        "序号", "启用",    "链接（http或https开头）", "关键词（多个用|分割）", "Cookie文本（见帮助文档）",
        "状态", "最近检测"};
    QCOMPARE(view->model()->columnCount(), kViewColumnCount);
    // share is how far the address column grew over its base of 240. For example, 360 gives 1.5,
    // so keywords and status should each be 300.
    const double share = double(view->columnWidth(kUrl)) / widths[kUrl];
    int sum = 0;
    for (int column = 0; column < kViewColumnCount; ++column) {
        const bool shared = column == kUrl || column == kKeywords || column == kStatus;
        // One pixel of slack covers rounding when the shared room is split.
        QVERIFY(std::abs(view->columnWidth(column) - (shared ? share : 1.0) * widths[column]) <= 1.0);
        sum += view->columnWidth(column);
        QCOMPARE(view->model()->headerData(column, Qt::Horizontal).toString(), u(headers[column]));
        // Eight pixels are kept beside each header text, measured against the base width, not the
        // grown one.
        QVERIFY(view->fontMetrics().horizontalAdvance(u(headers[column])) + 8 <= widths[column]);
    }
    // Together, the columns fill the viewport exactly, with no gap and no scrolling.
    QCOMPARE(sum, view->viewport()->width());
    QCOMPARE(view->rowHeight(0), 24);
    // Status bar parts.
    QStatusBar* bar = w.statusBar();
    QCOMPARE(bar->objectName(), u("状态条1"));
    QCOMPARE(child<QLabel>(&w, "状态条1_0")->text(), u("运行时长：无"));
    QCOMPARE(child<QLabel>(&w, "状态条1_0")->width(), 130);
    QCOMPARE(child<QLabel>(&w, "状态条1_1")->text(), u("最近检测：无"));
    QCOMPARE(child<QLabel>(&w, "状态条1_1")->width(), 560);
    QVERIFY(!child<QLabel>(&w, "状态条1_2")->text().isEmpty());
    // Menus, in order.
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->text(), u("官网"));
    QCOMPARE(menus[1]->text(), u("帮助"));
    QCOMPARE(menus[2]->text(), u("关于"));
    QCOMPARE(menus[3]->text(), u("记录"));
    QCOMPARE(menus[0]->menu()->actions().at(0)->text(), u("官方网站"));
    QCOMPARE(menus[1]->menu()->actions().at(0)->text(), u("常见问题"));
    QCOMPARE(menus[1]->menu()->actions().at(1)->text(), u("Cookie设置"));
    QCOMPARE(menus[2]->menu()->actions().at(0)->text(), u("版权"));
    QCOMPARE(menus[3]->menu()->actions().at(0)->text(), u("命中记录"));
    // The hit-record entry is the only menu action given a shortcut check here.
    QCOMPARE(menus[3]->menu()->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
}

void MainWindowTest::aFileInTheWayBlocksTheFoldersBelowIt() {
    // A plain file takes the place of the 网页 folder.
    QFile blocker(path("网页"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    auto window = test::makeWindow(dir());
    // Startup leaves the file as it is, makes none of the folders under it, still makes cookie,
    // and still loads the sample tasks.
    QVERIFY(QFileInfo(path("网页")).isFile());
    QVERIFY(!QFileInfo::exists(path("网页/临时")));
    QVERIFY(!QFileInfo::exists(path("网页/含关键词")));
    QVERIFY(QFileInfo(path("cookie")).isDir());
    QCOMPARE(window->taskTable().rowCount(), 3);
}

void MainWindowTest::loadEdgeCases_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("urls");     // one per task, in row order
    QTest::addColumn<QList<bool>>("enabled");  // one per task

    // CRLF line ends are read like LF; sleep=8 fills the interval box.
    QTest::newRow("only the set section gives no tasks")
        << u("[set]\r\nsleep=8\r\nmusic=真\r\nsave=真\r\n") << u("8") << true << true << QStringList()
        << QList<bool>();
    // An empty file leaves the interval box empty, and both boxes keep their checked default.
    QTest::newRow("an empty file empties the interval and keeps the boxes checked")
        << QString() << QString() << true << true << QStringList() << QList<bool>();
    // music=0 keeps sound checked; only save=假 clears its box.
    QTest::newRow("only 假 clears a box") << u("[set]\nsleep=5\nmusic=0\nsave=假\n") << u("5") << true
                                          << false << QStringList() << QList<bool>();
    QTest::newRow("music false or empty leaves sound checked")
        << u("[set]\nmusic=false\nsave=\n") << QString() << true << true << QStringList() << QList<bool>();
    // Tasks are renumbered from 1 in file order, whatever number the section carries.
    QTest::newRow("a task block numbered 9 becomes task 1")
        << u("[set]\nsleep=5\n[监控-9]\n启用=真\n链接=http://nine.example/\n") << u("5") << true << true
        << QStringList{u("http://nine.example/")} << QList<bool>{true};
    // 1, TRUE and 是 all leave a task disabled; only 真 enables it.
    QTest::newRow("enabled only on 真")
        << u("[监控-1]\n启用=1\n链接=a\n[监控-2]\n启用=TRUE\n链接=b\n[监控-3]\n启用=是\n链接=c\n[监控-4]"
             "\n启用=真\n链接=d\n")
        << QString() << true << true << QStringList{u("a"), u("b"), u("c"), u("d")}
        << QList<bool>{false, false, false, true};
    // Only [监控-] matches, with an empty number. It has no 启用 line, so that task is disabled.
    QTest::newRow("blocks without the dash or with another word are ignored")
        << u("[监控1]\n链接=no\n[其他-1]\n链接=no\n[监控-]\n链接=yes\n[x监控-2]\n链接=no\n") << QString()
        << true << true << QStringList{u("yes")} << QList<bool>{false};
    QTest::newRow("a non-numeric interval is shown as it is")
        << u("[set]\nsleep=abc\n") << u("abc") << true << true << QStringList() << QList<bool>();
    // A 40000-character value is loaded whole.
    const QString longInterval(40000, QLatin1Char('7'));
    QTest::newRow("an interval longer than an edit box usually takes is shown whole")
        << u("[set]\nsleep=") + longInterval + u("\n") << longInterval << true << true << QStringList()
        << QList<bool>();
}

void MainWindowTest::loadEdgeCases() {
    QFETCH(QString, file);
    QFETCH(QString, interval);
    QFETCH(bool, sound);
    QFETCH(bool, save);
    QFETCH(QStringList, urls);
    QFETCH(QList<bool>, enabled);
    test::writeSettingsFile(dir(), file);
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    QCOMPARE(child<QLineEdit>(&w, "编辑框_sleep")->text(), interval);
    QCOMPARE(child<QCheckBox>(&w, "选择框_声音")->isChecked(), sound);
    QCOMPARE(child<QCheckBox>(&w, "选择框_保存")->isChecked(), save);
    // One row per task plus row 0.
    QCOMPARE(w.taskTable().rowCount(), urls.size() + 1);
    for (int row = 1; row <= urls.size(); ++row) {
        QCOMPARE(cellText(w, row, kSerial), QString::number(row));
        QCOMPARE(cellText(w, row, kUrl), urls[row - 1]);
        QCOMPARE(w.taskTable().cellChecked(row, kEnabled), enabled[row - 1]);
        // Every loaded task starts with the status 初始.
        QCOMPARE(cellText(w, row, kStatus), u("初始"));
    }
}

void MainWindowTest::editsSurviveARestart() {
    test::writeSettingsFile(dir(), u("[set]\nsleep=5\n[监控-1]\n启用=真\n链接=http://a.example/\n"));
    {
        auto window = test::makeWindow(dir());
        MainWindow& w = *window;
        child<QLineEdit>(&w, "编辑框_sleep")->setText(u("30"));
        child<QCheckBox>(&w, "选择框_声音")->setChecked(false);
        // A keyword hit clears the enabled box during the run.
        w.taskTable().setCellChecked(1, kEnabled, false);
        // Through the view's model, task 1 is row 0. The spaces at both ends must survive the save
        // and the reload untouched.
        QAbstractItemModel* model = w.taskView()->model();
        QVERIFY(model->setData(model->index(0, kKeywords), u("  前后有空格  "), Qt::EditRole));
        w.close();
    }
    // The cleared box is written as 启用=假, the one value that reads back as unchecked.
    QVERIFY(test::readSettingsFile(dir()).contains(u("启用=假")));
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    QCOMPARE(child<QLineEdit>(&w, "编辑框_sleep")->text(), u("30"));
    QVERIFY(!child<QCheckBox>(&w, "选择框_声音")->isChecked());
    // The save box was not touched, so it stays checked.
    QVERIFY(child<QCheckBox>(&w, "选择框_保存")->isChecked());
    QVERIFY(!w.taskTable().cellChecked(1, kEnabled));
    QCOMPARE(cellText(w, 1, kKeywords), u("  前后有空格  "));
}

void MainWindowTest::intervalBoxTakesDigitsAndKeepsWhatWasLoaded_data() {
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("typed");   // key by key at the end; "\b" is Backspace
    QTest::addColumn<QString>("pasted");  // then inserted at the cursor in one go
    QTest::addColumn<QString>("want");

    // Typed after the loaded 5, the characters 0a-1 b.2 keep only 0, 1 and 2, giving 5012.
    QTest::newRow("letters, signs and spaces typed are dropped")
        << u("5") << u("0a-1 b.2") << QString() << u("5012");
    // The full-width ６ is dropped like the letters and spaces; only ASCII digits stay.
    QTest::newRow("a pasted text keeps only its digits") << u("") << QString() << u("1 2x3６") << u("123");
    // No length cap applies: 999999 plus 12 gives eight digits.
    QTest::newRow("more than six digits are taken") << u("999999") << u("12") << QString() << u("99999912");
    QTest::newRow("a loaded odd value is shown as it is") << u("十秒") << QString() << QString() << u("十秒");
    // Two Backspaces turn abc into a, the typed b is dropped and 5 is kept, giving a5.
    QTest::newRow("its letters can be deleted but not typed again")
        << u("abc") << u("\b\bb5") << QString() << u("a5");
    // Backspace removes the 3, x is dropped and 7 is kept, so the loaded sign stays: -7.
    QTest::newRow("a loaded sign stays while the digits change")
        << u("-3") << u("\b7x") << QString() << u("-7");
}

void MainWindowTest::intervalBoxTakesDigitsAndKeepsWhatWasLoaded() {
    QFETCH(QString, loaded);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, want);
    test::writeSettingsFile(dir(), u("[set]\nsleep=") + loaded + u("\n"));
    test::RecordedRun run;
    auto window = test::makeWindow(dir(), &run);
    auto* edit = child<QLineEdit>(window.get(), "编辑框_sleep");
    QCOMPARE(edit->text(), loaded);
    QVERIFY(edit->toolTip().contains(u("0表示不暂停")));
    // Moves the cursor to the end without selecting, so typing appends.
    edit->end(false);
    QTest::keyClicks(edit, typed);
    // insert puts the whole text in at the cursor as one edit, like a paste.
    if (!pasted.isEmpty()) edit->insert(pasted);
    QCOMPARE(edit->text(), want);
    // The monitor reads what the box shows, and the settings file gets it.
    QCOMPARE(toQString(run.host->intervalText()), want);
    window->close();
    // Closing writes the same text to the sleep key.
    QCOMPARE(toQString(Profile::load(settingsFilePath(toPath(dir()))).read("set", "sleep")), want);
}

void MainWindowTest::addDeleteRenumberAndFocus() {
    // A [set] section with no tasks leaves only row 0.
    test::writeSettingsFile(dir(), u("[set]\n"));
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    TaskTableView* view = w.taskView();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Delete right after start: nothing has the focus.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // No task cell is current, so the error box comes up instead of a question.
    QTest::mouseClick(child<QPushButton>(&w, "按钮_删除"), Qt::LeftButton);
    QCOMPARE(MessageBox::lastShown().title, u("错误提示"));
    QCOMPARE(MessageBox::lastShown().text, u("你未选择任何行！"));
    QCOMPARE(MessageBox::lastShown().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // Each Add opens the new address cell; Escape closes it, leaving the address empty.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(child<QPushButton>(&w, "按钮_增加"), Qt::LeftButton);
        // Leave the new address cell without typing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QCOMPARE(w.taskTable().rowCount(), 4);
    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(cellText(w, row, kSerial), QString::number(row));
        // New tasks start disabled with the status 初始.
        QVERIFY(!w.taskTable().cellChecked(row, kEnabled));
        QCOMPARE(cellText(w, row, kStatus), u("初始"));
        // setCellText takes GBK bytes, so the text goes through toGbk.
        w.taskTable().setCellText(row, kUrl, toGbk(QStringLiteral("task%1").arg(row)));
    }
    view->setCurrentTaskCell(2, kKeywords);

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&w, "按钮_删除"), Qt::LeftButton);
    QCOMPARE(MessageBox::lastShown().title, u("请确认"));
    // A single row is named by its number and its address.
    QCOMPARE(MessageBox::lastShown().text, u("确定删除第2行（task2）吗？"));
    QCOMPARE(MessageBox::lastShown().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(w.taskTable().rowCount(), 3);
    QCOMPARE(cellText(w, 2, kUrl), u("task3"));
    QCOMPARE(cellText(w, 2, kSerial), u("2"));
    // Model row 1 shows the serial 2, so the view follows the renumbering.
    QCOMPARE(view->model()->index(1, kSerial).data().toString(), u("2"));
    // The focus stays on row 2, now the next task, in the same column.
    QCOMPARE(view->currentTaskRow(), 2);
    QCOMPARE(view->currentIndex().column(), int(kKeywords));

    // The last row goes: the focus moves up.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // Row 2 now holds task3 and is the last task; deleting it leaves task1 alone and moves the
    // focus up to row 1.
    w.deleteSelectedTasks();
    QCOMPARE(w.taskTable().rowCount(), 2);
    QCOMPARE(view->currentTaskRow(), 1);
    QCOMPARE(cellText(w, 1, kUrl), u("task1"));

    // The only task goes: nothing has the focus and the next Delete shows the error box.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    w.deleteSelectedTasks();
    QCOMPARE(w.taskTable().rowCount(), 1);
    // -1 means no task row is current.
    QCOMPARE(view->currentTaskRow(), -1);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    w.deleteSelectedTasks();
    QCOMPARE(MessageBox::lastShown().title, u("错误提示"));
}

void MainWindowTest::cancelDeletesNothing() {
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    w.taskView()->setCurrentTaskCell(1, kUrl);
    // Cancel leaves the row, its address and the current row as they were.
    MessageBox::setNextAnswer(QMessageBox::Cancel);
    w.deleteSelectedTasks();
    QCOMPARE(MessageBox::lastShown().text, u("确定删除第1行（http://www.zelbrin.com/）吗？"));
    QCOMPARE(w.taskTable().rowCount(), 3);
    QCOMPARE(cellText(w, 1, kUrl), u("http://www.zelbrin.com/"));
    QCOMPARE(w.taskView()->currentTaskRow(), 1);
}

void MainWindowTest::addShowsSelectsAndOpensTheNewRow() {
    // Far more tasks than the table shows, so the new one is out of sight at first.
    test::writeSettingsFile(dir(), settingsWithTasks(200));
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    TaskTableView* view = w.taskView();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Row 3's keyword cell is current before Add, so the move to the new row must come from Add
    // itself.
    view->setCurrentTaskCell(3, kKeywords);

    QTest::mouseClick(child<QPushButton>(&w, "按钮_增加"), Qt::LeftButton);
    // 200 loaded tasks, the new one and row 0 make 202.
    QCOMPARE(w.taskTable().rowCount(), 202);
    // Model row 200 is task 201, the one just added.
    const QModelIndex added = view->model()->index(200, kUrl);
    // The table scrolls so the new row is in sight.
    QVERIFY(view->viewport()->rect().contains(view->visualRect(added)));
    QCOMPARE(view->currentIndex(), added);
    // Only the new address cell stays selected, not row 3's keyword cell.
    QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList{added});
    // The address cell is open: what is typed goes into it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr && view->isAncestorOf(editor));
    QTest::keyClicks(editor, u("http://new.example/"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cellText(w, 201, kUrl), u("http://new.example/"));
    QCOMPARE(cellText(w, 201, kSerial), u("201"));

    // An address still being typed when the window closes is saved with the rest.
    w.addTask();
    QTest::keyClicks(QApplication::focusWidget(), u("http://typed.example/"));
    w.close();
    // The saved file uses CRLF line ends; the unconfirmed text is committed as task 202, still
    // disabled.
    QVERIFY(test::readSettingsFile(dir()).contains(u("[监控-202]\r\n启用=假\r\n链接=http://typed.example/")));
}

void MainWindowTest::severalRowsGoAfterOneConfirmation() {
    // Twenty numbered tasks, task 21 with a 219-character address, and task 22 with no address: 23
    // rows in all.
    const QString file = settingsWithTasks(20) + u("[监控-21]\n链接=http://example.com/") +
                         QString(200, QLatin1Char('a')) + u("\n[监控-22]\n");
    test::writeSettingsFile(dir(), file);
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    TaskTableView* view = w.taskView();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Takes task rows and converts them to model rows; scrollTo comes first, so the cell's centre
    // is on screen when clicked.
    auto clickCell = [view](int row, int column, Qt::KeyboardModifiers modifiers = {}) {
        const QModelIndex index = view->model()->index(row - 1, column);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    };
    auto urls = [&w] {
        QStringList list;
        for (int row = 1; row < w.taskTable().rowCount(); ++row) list.append(cellText(w, row, kUrl));
        return list;
    };

    // A cell of row 2, one of row 4, then a range from there down to row 6 in another column.
    clickCell(2, kUrl);
    clickCell(4, kKeywords, Qt::ControlModifier);
    clickCell(6, kStatus, Qt::ShiftModifier);
    // Ctrl adds row 4, and Shift extends from row 4 to row 6. Rows are listed once each, in order,
    // whatever the columns.
    QCOMPARE(view->selectedTaskRows(), (QList<int>{2, 4, 5, 6}));
    // One question lists them all; Cancel keeps them.
    MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(MessageBox::lastShown().title, u("请确认"));
    // One line per row: its number, an ideographic space and its address.
    QCOMPARE(MessageBox::lastShown().text,
             u("确定删除以下4行吗？\n\n2　http://2.example/\n4　http://4.example/\n"
               "5　http://5.example/\n6　http://6.example/"));
    QCOMPARE(w.taskTable().rowCount(), 23);

    // Rows 1 and 3 with the Delete key; the focus stays on row 1, now the next task.
    clickCell(1, kUrl);
    clickCell(3, kUrl, Qt::ControlModifier);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(view, Qt::Key_Delete);
    // Two of the 22 tasks go, leaving 20 tasks and row 0.
    QCOMPARE(w.taskTable().rowCount(), 21);
    QStringList want;
    for (int row : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        want.append(QStringLiteral("http://%1.example/").arg(row));
    }
    want << u("http://example.com/") + QString(200, QLatin1Char('a')) << QString();
    QCOMPARE(urls(), want);
    for (int row = 1; row <= 20; ++row)
        QCOMPARE(view->model()->index(row - 1, kSerial).data().toString(), QString::number(row));
    // Row 1 now holds the former task 2 and stays selected.
    QCOMPARE(view->selectedTaskRows(), QList<int>{1});

    // Delete in a cell being typed into edits the text; no row goes.
    view->editTaskCell(1, kUrl);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->home(false);
    // An answer is ready in case a box were asked for; the unchanged row count shows no row went.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(editor, Qt::Key_Delete);
    // With the cursor at the start, Delete removes the h of http.
    QCOMPARE(editor->text(), u("ttp://2.example/"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(w.taskTable().rowCount(), 21);

    // All of them with 删除: a long list ends with the count, a long address is shortened, an
    // empty one is named as such.
    view->selectAll();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&w, "按钮_删除"), Qt::LeftButton);
    const QStringList lines = MessageBox::lastShown().text.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), u("确定删除以下20行吗？"));
    // A title line and a blank line, 15 rows, then the count line: 18 lines for 20 rows.
    QCOMPARE(lines.size(), 2 + 15 + 1);
    QCOMPARE(lines.last(), u("……（共20行）"));
    QCOMPARE(w.taskTable().rowCount(), 1);
    QCOMPARE(view->selectedTaskRows(), QList<int>{});
    test::writeSettingsFile(dir(), file);
    // makeWindow runs before the assignment destroys the old window, so the new one reads the
    // rewritten file with all 22 tasks.
    window = test::makeWindow(dir());
    window->taskView()->selectAll();
    MessageBox::setNextAnswer(QMessageBox::Cancel);
    window->deleteSelectedTasks();
    const QStringList all = MessageBox::lastShown().text.split(QLatin1Char('\n'));
    // Twenty-two rows are cut at 15 in the same way.
    QCOMPARE(all.size(), 2 + 15 + 1);
    // Task 21 is made current, and model row 21, which is task 22, is added to the selection.
    window->taskView()->setCurrentTaskCell(21, kUrl);
    window->taskView()->selectionModel()->select(window->taskView()->model()->index(21, kUrl),
                                                 QItemSelectionModel::Select);
    MessageBox::setNextAnswer(QMessageBox::Cancel);
    window->deleteSelectedTasks();
    // The 219-character address shows as its first 60 characters, an ellipsis and its last 19; the
    // empty address is named （无链接）.
    QCOMPARE(MessageBox::lastShown().text, u("确定删除以下2行吗？\n\n21　http://example.com/") +
                                               QString(41, QLatin1Char('a')) + QChar(0x2026) +
                                               QString(19, QLatin1Char('a')) + u("\n22　（无链接）"));
}

void MainWindowTest::keysAddStartAndStop() {
    test::RecordedRun run;
    auto window = test::makeWindow(dir(), &run);
    MainWindow& w = *window;
    w.show();
    // The window must be active, so the shortcut keys reach it.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.taskTable().rowCount(), 4);
    // Typed, not yet confirmed with Enter: F5 starts a pass that checks it.
    QTest::keyClicks(QApplication::focusWidget(), u("http://third.example/"));
    // The text is still in the open editor, so the cell stays empty until something commits it.
    QCOMPARE(cellText(w, 3, kUrl), QString());
    // F5 pressed inside the editor commits the address first, then starts the run.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(run.control->starts, 1);
    QCOMPARE(cellText(w, 3, kUrl), u("http://third.example/"));
    auto* start = child<QPushButton>(&w, "按钮_开始");
    QCOMPARE(start->text(), u("停止"));
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(run.control->stops, 1);
    QCOMPARE(start->text(), u("开始"));
}

void MainWindowTest::realMessageBoxesHaveNoIconNoOwnerAndChineseButtons() {
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        QMessageBox::StandardButtons buttons;
        bool owned = true;
        QStringList buttonTexts;
        int width = 0;
        int titleBarWidth = 0;  // what a window manager's title bar needs for the whole title
    };
    // The zero-delay timer fires inside the modal box's own event loop, while deleteSelectedTasks
    // is still waiting. A failing QTRY_VERIFY only returns from the lambda.
    auto answerNextBox = [](Seen* seen, int key) {
        QTimer::singleShot(0, [seen, key] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QStringList buttonTexts;
            for (QAbstractButton* button : box->buttons()) buttonTexts.append(button->text());
            // Sorted, so the check does not depend on the order the style puts buttons in.
            buttonTexts.sort();
            // The common title bar: the title bold and a quarter larger, an icon and three buttons.
            QFont titleFont = box->font();
            titleFont.setBold(true);
            // A quarter larger: a 12-pixel face gives 15 pixels.
            titleFont.setPixelSize(QFontInfo(box->font()).pixelSize() * 5 / 4);
            // Four 24-pixel slots stand for the window icon and the three title-bar buttons.
            const int titleBar = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 4 * 24;
            *seen = {box->windowTitle(),
                     box->text(),
                     box->icon(),
                     box->standardButtons(),
                     box->parentWidget() != nullptr,
                     buttonTexts,
                     box->width(),
                     titleBar};
            // The key closes the box, so deleteSelectedTasks returns with that answer.
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
    };

    Seen error;
    answerNextBox(&error, Qt::Key_Return);
    w.deleteSelectedTasks();
    QCOMPARE(error.title, u("错误提示"));
    QCOMPARE(error.text, u("你未选择任何行！"));
    QCOMPARE(error.icon, QMessageBox::NoIcon);
    QCOMPARE(error.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!error.owned);
    QCOMPARE(error.buttonTexts, QStringList{u("确定")});
    QVERIFY2(error.width >= error.titleBarWidth,
             qPrintable(QStringLiteral("%1 < %2").arg(error.width).arg(error.titleBarWidth)));

    // Row 2 is the second sample task, so its address appears in the question.
    w.taskView()->setCurrentTaskCell(2, kUrl);
    Seen confirm;
    answerNextBox(&confirm, Qt::Key_Escape);
    w.deleteSelectedTasks();
    QCOMPARE(confirm.title, u("请确认"));
    QCOMPARE(confirm.text, u("确定删除第2行（https://www.baidu.com/）吗？"));
    QCOMPARE(confirm.icon, QMessageBox::NoIcon);
    QCOMPARE(confirm.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(!confirm.owned);
    QCOMPARE(confirm.buttonTexts, (QStringList{u("取消"), u("确定")}));
    QVERIFY(confirm.width >= confirm.titleBarWidth);
    QCOMPARE(w.taskTable().rowCount(), 3);  // Escape is Cancel

    Seen accepted;
    // Return picks OK, and one of the remaining rows goes.
    answerNextBox(&accepted, Qt::Key_Return);  // OK is the default button
    w.deleteSelectedTasks();
    QCOMPARE(w.taskTable().rowCount(), 2);
}

void MainWindowTest::aDeletedTaskDoesNotComeBack() {
    {
        auto window = test::makeWindow(dir());
        window->addTask();
        // The added task is row 3; closing saves three tasks.
        window->taskTable().setCellText(3, kUrl, "http://third.example/");
        window->close();
    }
    {
        auto window = test::makeWindow(dir());
        QCOMPARE(window->taskTable().rowCount(), 4);
        window->taskView()->setCurrentTaskCell(1, kUrl);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        window->deleteSelectedTasks();
        window->close();
    }
    // After task 1 is deleted, the two tasks left are saved as 监控-1 and 监控-2, so no 监控-3 section
    // remains from before.
    QVERIFY(!test::readSettingsFile(dir()).contains(u("监控-3")));
    auto window = test::makeWindow(dir());
    QCOMPARE(window->taskTable().rowCount(), 3);
    QCOMPARE(cellText(*window, 1, kUrl), u("https://www.baidu.com/"));
    // The task added first is now task 2.
    QCOMPARE(cellText(*window, 2, kUrl), u("http://third.example/"));
}

void MainWindowTest::cellsToggleAndProtectTheirColumns() {
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TaskTableView* view = w.taskView();
    QAbstractItemModel* model = view->model();
    QVERIFY(!(model->flags(model->index(0, kSerial)) & Qt::ItemIsEditable));
    QVERIFY(!(model->flags(model->index(0, kStatus)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, kUrl)) & Qt::ItemIsEditable);
    // setData on the status column returns false and leaves 初始 in place.
    QVERIFY(!model->setData(model->index(0, kStatus), u("typed"), Qt::EditRole));
    QCOMPARE(cellText(w, 1, kStatus), u("初始"));

    // A click anywhere in a check-box cell toggles it.
    const QRect cookieCell = view->visualRect(model->index(1, kUseCookie));
    // A click 6 pixels from the cell's corner toggles it as well as one at its centre.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cookieCell.topLeft() + QPoint(6, 6));
    QVERIFY(w.taskTable().cellChecked(2, kUseCookie));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cookieCell.center());
    QVERIFY(!w.taskTable().cellChecked(2, kUseCookie));

    // A red status is drawn red.
    w.taskTable().setCellTextColour(1, kStatus, kRed);
    // kRed reaches the view as pure red through the foreground role.
    QCOMPARE(model->index(0, kStatus).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

void MainWindowTest::cellTextGbkCannotHoldIsRefused_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("stored");   // what the cell holds afterwards
    QTest::addColumn<QString>("refusal");  // the box's text; empty when the edit is taken
    const QString emoji = u("\U0001F600");
    // ¥ becomes ￥, É becomes é and ² becomes 2, each stored in a close GBK form.
    QTest::newRow("best-fit characters are stored in their close GBK form")
        << u("¥199|É²") << false << u("￥199|é2") << QString();
    // A private-use character is kept as it is.
    QTest::newRow("a user-defined character is stored") << u("\uE4C6") << true << u("\uE4C6") << QString();
    // Hangul is refused, the box names the first character, and the cell keeps 有货.
    QTest::newRow("typed Hangul is refused")
        << u("가격") << false << u("有货") << refusalText(u("가"), "AC00");
    // A character beyond the BMP is refused by its full code point, 1F600.
    QTest::newRow("pasted text beyond the BMP is refused")
        << u("有货") + emoji << true << u("有货") << refusalText(emoji, "1F600");
}

// What is typed or pasted into a cell editor reaches the table through the model; a character the
// program's text cannot hold is named in a box and the cell keeps its text.
void MainWindowTest::cellTextGbkCannotHoldIsRefused() {
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(QString, stored);
    QFETCH(QString, refusal);
    auto window = test::makeWindow(dir());
    MainWindow& w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TaskTableView* view = w.taskView();
    // The cell starts with 有货, so a refused edit visibly leaves it unchanged.
    w.taskTable().setCellText(1, kKeywords, toGbk(u("有货")));
    const QModelIndex cell = view->model()->index(0, kKeywords);

    view->setCurrentTaskCell(1, kKeywords);
    view->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
    QVERIFY(editor != nullptr);
    // Everything is selected, so the input replaces the old text.
    editor->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        // Typed through an input method, as Chinese and Korean are.
        QInputMethodEvent typed;
        typed.setCommitString(input);
        // The commit string is inserted at once, without key events.
        QCoreApplication::sendEvent(editor, &typed);
    }
    QCOMPARE(editor->text(), input);
    // An answer is set only when a box is expected.
    if (!refusal.isEmpty()) MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(editor, Qt::Key_Return);
    if (refusal.isEmpty()) {
        QCoreApplication::processEvents();
        // No box names this input after it was taken.
        QVERIFY(!MessageBox::lastShown().text.contains(input));
    } else {
        QTRY_COMPARE(MessageBox::lastShown().text, refusal);
        QCOMPARE(MessageBox::lastShown().title, u("错误提示"));
        QCOMPARE(MessageBox::lastShown().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Accepted or refused, the editor closes.
    QTRY_VERIFY(view->indexWidget(cell) == nullptr);
    QCOMPARE(cellText(w, 1, kKeywords), stored);
    // The model shows the same text as the table.
    QCOMPARE(cell.data().toString(), stored);
}

void MainWindowTest::startButtonCaptionIsTheRunState() {
    test::RecordedRun run;
    auto window = test::makeWindow(dir(), &run);
    auto* button = child<QPushButton>(window.get(), "按钮_开始");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), u("停止"));
    QCOMPARE(run.control->starts, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), u("开始"));
    QCOMPARE(run.control->stops, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    // A third click starts again, so starts counts 2.
    QCOMPARE(run.control->starts, 2);
}

void MainWindowTest::workerStatusTextsReachTheStatusBar() {
    test::RecordedRun run;
    auto window = test::makeWindow(dir(), &run);
    MainWindow& w = *window;
    // Both settings are changed before Start, so the worker must see the new values.
    child<QLineEdit>(&w, "编辑框_sleep")->setText(u("30"));
    child<QCheckBox>(&w, "选择框_保存")->setChecked(false);
    auto* button = child<QPushButton>(&w, "按钮_开始");
    QTest::mouseClick(button, Qt::LeftButton);
    std::string interval;
    bool save = true;
    // The host is called from another thread, as a worker would call it.
    std::thread worker([&] {
        interval = run.host->intervalText();
        save = run.host->saveEnabled();
        // 1001 updates in a row; the last is 1000 × 60 seconds, shown as 1000 minutes.
        for (int i = 0; i <= 1000; ++i) run.host->showElapsedTime(i * 60);
        run.host->showLastCheck({2017, 2, 24, 0, 0, 0});
    });
    worker.join();
    QCOMPARE(toQString(interval), u("30"));
    QVERIFY(!save);
    // Once the caption reads Start again, the run's last texts show and nothing more arrives.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(child<QLabel>(&w, "状态条1_0")->text(), u("运行时长：1000分钟"));
    // With zero hours, minutes and seconds, only the date is shown.
    QCOMPARE(child<QLabel>(&w, "状态条1_1")->text(), u("最近检测：2017年2月24日"));
    // After Stop, no late update changes the label.
    QTest::qWait(20);
    QCOMPARE(child<QLabel>(&w, "状态条1_0")->text(), u("运行时长：1000分钟"));
}

void MainWindowTest::passProgressShowsUntilThePassEndsOrTheRunStops() {
    test::RecordedRun run;
    auto window = test::makeWindow(dir(), &run);
    auto* button = child<QPushButton>(window.get(), "按钮_开始");
    auto* part = child<QLabel>(window.get(), "状态条1_1");
    QTest::mouseClick(button, Qt::LeftButton);
    // Told together, they show in the order they were told.
    std::thread([&] {
        run.host->showPassProgress(0, 3);
        run.host->showPassProgress(3, 3);
        // Progress at 3 of 3 ends the pass, so the last-check time replaces it.
        run.host->showLastCheck({2017, 2, 24, 8, 0, 0});
    }).join();
    // Hour 8 with zero minutes and seconds shows as 8时, with nothing after it.
    QTRY_COMPARE(part->text(), u("最近检测：2017年2月24日8时"));
    std::thread([&] {
        run.host->showPassProgress(2, 3);
        run.host->showLastCheck({2017, 2, 24, 9, 0, 0});
        run.host->showPassProgress(1, 5);
    }).join();
    // A new pass started after the last check shows its progress.
    QTRY_COMPARE(part->text(), u("检测中 1/5"));
    // A pass cut short by Stop gives way to the time of the last whole pass.
    QTest::mouseClick(button, Qt::LeftButton);
    // Stop puts back the time of the last whole pass, 9时.
    QCOMPARE(part->text(), u("最近检测：2017年2月24日9时"));
}

void MainWindowTest::threadsBoxLoadsClampsReachesTheWorkerAndSaves() {
    const struct {
        const char* stored;  // nothing: no threads line
        int shown;
    } cases[] = {{nullptr, 8}, {"16", 16}, {"0", 1}, {"500", 64}, {"many", 8}};
    for (const auto& c : cases) {
        QString ini = u("[set]\nsleep=5\n");
        if (c.stored != nullptr) ini += u("threads=%1\n").arg(u(c.stored));
        test::writeSettingsFile(dir(), ini);
        test::RecordedRun run;
        auto window = test::makeWindow(dir(), &run);
        auto* box = child<QSpinBox>(window.get(), "编辑框_threads");
        QCOMPARE(box->value(), c.shown);
        // The host gets the same clamped value the box shows.
        QCOMPARE(run.host->concurrentChecks(), c.shown);
        // Beside the interval box, on the row of the other settings, inside the window.
        const QRect place = box->geometry();
        // The box stands between the 删除 button and the interval label.
        QVERIFY(place.right() < child<QLabel>(window.get(), "标签1")->geometry().left());
        QVERIFY(place.left() > child<QPushButton>(window.get(), "按钮_删除")->geometry().right());
        QCOMPARE(child<QLabel>(window.get(), "标签_threads")->text(), u("并发数："));
    }
    {
        test::RecordedRun run;
        auto window = test::makeWindow(dir(), &run);
        child<QSpinBox>(window.get(), "编辑框_threads")->setValue(12);
        // The new value reaches the host as soon as it is set, without a restart.
        QCOMPARE(run.host->concurrentChecks(), 12);
        window->close();
    }
    QVERIFY(test::readSettingsFile(dir()).contains(u("threads=12")));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
