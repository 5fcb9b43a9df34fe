// 立即检测 on the real main window against real pages: the task menu and Ctrl+R open the window,
// which shows each part of the answer, with or without a run, and leaves the row as it was.
#include <chrono>
#include <optional>
#include <string>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "app/check_now_window.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "support/closed_port.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "tasks/task_table.h"

using namespace qv;
using namespace std::chrono_literals;
using test::RowView;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

std::string page(const char* bodyUtf8) {
    return std::string("<html><head><meta charset=\"utf-8\"><title>商品</title></head><body>") + bodyUtf8 +
           "</body></html>";
}

// The texts of the keyword list that are bold on a yellow ground.
QStringList highlighted(const QTextBrowser* browser) {
    QStringList marked;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.background().color() == QColor(0xff, 0xe9, 0x4d) &&
                format.fontWeight() >= QFont::Bold) {
                marked << it.fragment().text();
            }
        }
    }
    return marked;
}

}  // namespace

class CheckNowWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QVERIFY(m_dir.emplace().isValid()); }
    void cleanup() {
        m_window.reset();
        m_dir.reset();
    }

    void menuAndKeyShowEachPartForAHitAMissAndAFailure();
    void aRunningPassKeepsItsRowWhileTheWindowShowsTheNewPage();
    void closingMidCheckLeavesNothingBehind();
    void anEmptyAddressIsNotFetched();
    void aLongKeywordListShowsItsFirstPart();

private:
    // Writes "配置.ini" (no pause, no sound, the tasks given as "启用|链接|关键词" lines) and
    // opens the real window, with the real monitor, over the temporary program folder.
    void openWindow(const QString& interval, const QStringList& tasks);
    RowView row(int tableRow) const { return test::rowView(*m_window, tableRow); }
    void openByMenu(int tableRow);
    void openByKey(int tableRow);
    static CheckNowWindow* checkNowWindow();
    template <typename T>
    static T* part(const char* name) {
        CheckNowWindow* window = checkNowWindow();
        return window == nullptr ? nullptr : window->findChild<T*>(u(name));
    }
    static QString text(const char* name) { return part<QLabel>(name)->text(); }
    QString nginxUrl(const char* path) const { return toQString(m_nginxBase) + u(path); }

    std::string m_nginxBase;
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void CheckNowWindowTest::initTestCase() {
    test::NginxServer& nginx = test::NginxServer::instance();
    QVERIFY(nginx.started());
    m_nginxBase = nginx.baseUrl();
    nginx.putFile("cnw/shop.html", page("全场降价，欢迎选购"));
}

void CheckNowWindowTest::openWindow(const QString& interval, const QStringList& tasks) {
    m_window = test::openMonitoringWindow(m_dir->path(), interval, tasks);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

CheckNowWindow* CheckNowWindowTest::checkNowWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u("窗口_立即检测") && widget->isVisible()) {
            return qobject_cast<CheckNowWindow*>(widget);
        }
    }
    return nullptr;
}

// A right click on the row's address, then 立即检测 in the menu.
void CheckNowWindowTest::openByMenu(int tableRow) {
    TaskTableView* view = m_window->taskView();
    const QRect cell = view->visualRect(view->model()->index(tableRow - 1, kUrl));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell.center());
    // QTest hands the click straight to the widget; the platform's window would follow a right
    // press with this event.
    QContextMenuEvent request(QContextMenuEvent::Mouse, cell.center(),
                              view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &request);
    auto* menu = m_window->findChild<QMenu*>(u("菜单_任务"));
    QVERIFY(menu != nullptr);
    QTRY_VERIFY(menu->isVisible());
    auto* action = m_window->findChild<QAction*>(u("立即检测"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), u("立即检测"));
    QCOMPARE(view->currentTaskRow(), tableRow);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

// Ctrl+R on the main window with the row's cell current.
void CheckNowWindowTest::openByKey(int tableRow) {
    m_window->taskView()->setCurrentTaskCell(tableRow, kKeywords);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
}

void CheckNowWindowTest::menuAndKeyShowEachPartForAHitAMissAndAFailure() {
    const QString shop = nginxUrl("/cnw/shop.html");
    const QString gone = nginxUrl("/cnw/gone.html");
    const QString refused = u("http://127.0.0.1:%1/").arg(test::closedPort());
    const QString redirect = nginxUrl("/redirect?to=/cnw/shop.html");
    openWindow(u("5"),
               {u("真|") + shop + u("|缺货|降价"), u("真|") + shop + u("|缺货"), u("真|") + gone + u("|降价"),
                u("真|") + refused + u("|降价"), u("假|") + redirect + u("|降价")});
    const QRegularExpression milliseconds(u("^\\d+ 毫秒$"));
    const QString utf8Meta = u("UTF-8（依据：网页的 meta 标签 charset=utf-8）");
    const QString shopSize = u("%1 字节").arg(page("全场降价，欢迎选购").size());
    struct Case {
        const char* name;
        int row;
        bool byMenu;
        QString finalUrl;
        QString statusLine;  // its start
        QString charset;
        QString size;         // empty: any size
        QString failure;      // its start; empty: the row is hidden
        QString verdict;      // its start
        QStringList marked;   // the highlighted keywords
        QString keywordText;  // a part of the keyword list
    };
    // clang-format off
    const Case cases[] = {
        {"hit, by the menu", 1, true, shop, u("200 OK"), utf8Meta, shopSize, {}, u("出现关键词：降价"),
         {u("降价")}, u("<body>全场降价，欢迎选购</body></html>")},
        {"miss, by the key", 2, false, shop, u("200 OK"), utf8Meta, shopSize, {}, u("正常"), {}, u("未找到")},
        {"missing page, by the key", 3, false, gone, u("404 Not Found"), {}, {}, {}, u("异常：404 Not Found"),
         {}, u("状态行不是 200 OK，未查找关键词。")},
        {"refused, by the menu", 4, true, refused, u("711 "), u("—"), u("—"), u("原因：连接被拒绝"),
         u("异常：711 "), {}, u("未查找关键词")},
        {"redirect on a task switched off, by the key", 5, false, shop, u("200 OK"), utf8Meta, shopSize, {},
         u("出现关键词：降价"), {u("降价")}, u("找到")},
    };
    // clang-format on
    std::vector<RowView> before;
    for (int r = 1; r <= 5; ++r) before.push_back(row(r));

    for (const Case& c : cases) {
        qInfo("%s", c.name);
        c.byMenu ? openByMenu(c.row) : openByKey(c.row);
        QTRY_VERIFY(checkNowWindow() != nullptr);
        CheckNowWindow* window = checkNowWindow();
        QCOMPARE(window->windowTitle(), u("立即检测"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isChecking(), 20000);
        QVERIFY(!part<QLabel>("标签_进度")->isVisible());
        QCOMPARE(text("标签_最终地址"), c.finalUrl);
        QVERIFY2(text("标签_状态行").startsWith(c.statusLine), qPrintable(text("标签_状态行")));
        if (!c.charset.isEmpty()) QCOMPARE(text("标签_编码"), c.charset);
        if (!c.size.isEmpty()) QCOMPARE(text("标签_大小"), c.size);
        QVERIFY2(text("标签_大小").endsWith(u(" 字节")) || text("标签_大小") == u("—"),
                 qPrintable(text("标签_大小")));
        QVERIFY2(milliseconds.match(text("标签_用时")).hasMatch(), qPrintable(text("标签_用时")));
        QCOMPARE(part<QLabel>("标签_失败原因")->isVisible(), !c.failure.isEmpty());
        if (!c.failure.isEmpty()) {
            QVERIFY2(text("标签_失败原因").startsWith(c.failure), qPrintable(text("标签_失败原因")));
        }
        QVERIFY2(text("标签_结论").startsWith(c.verdict), qPrintable(text("标签_结论")));
        const QString headers = part<QPlainTextEdit>("编辑框_响应头")->toPlainText();
        if (c.failure.isEmpty()) {
            QVERIFY2(headers.startsWith(u("HTTP/1.1 ") + c.statusLine), qPrintable(headers));
            QVERIFY2(headers.contains(u("\nContent-Type: text/html")), qPrintable(headers));
        } else {
            QCOMPARE(headers, QString());
        }
        auto* keywords = part<QTextBrowser>("浏览框_关键词");
        QCOMPARE(highlighted(keywords), c.marked);
        // The page's markup shows as text.
        QVERIFY2(keywords->toPlainText().contains(c.keywordText), qPrintable(keywords->toPlainText()));
    }

    // Nothing of the checks reached a row, and no pass ran.
    for (int r = 1; r <= 5; ++r) QCOMPARE(row(r), before[r - 1]);
    QCOMPARE(row(1), (RowView{u("初始"), QColor(0, 0, 0), true}));
    for (int r = 1; r <= 5; ++r) QCOMPARE(m_window->taskTable().statusCause(r), std::string());
}

void CheckNowWindowTest::aRunningPassKeepsItsRowWhileTheWindowShowsTheNewPage() {
    test::NginxServer::instance().putFile("cnw/later.html", page("今日价格不变"));
    openWindow(u("1000"), {u("真|") + nginxUrl("/cnw/later.html") + u("|降价")});
    auto* start = m_window->findChild<QPushButton*>(u("按钮_开始"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(row(1).status, u("正常"), 20000);

    // The page changes during the pause: the run has not seen it, the window does.
    test::NginxServer::instance().putFile("cnw/later.html", page("今日全场降价"));
    openByKey(1);
    QTRY_VERIFY(checkNowWindow() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!checkNowWindow()->isChecking(), 20000);
    QCOMPARE(text("标签_结论"), u("出现关键词：降价"));
    QCOMPARE(highlighted(part<QTextBrowser>("浏览框_关键词")), QStringList{u("降价")});
    QCOMPARE(row(1), (RowView{u("正常"), QColor(0, 0, 0), true}));
    QCOMPARE(start->text(), u("停止"));
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(row(1), (RowView{u("正常"), QColor(0, 0, 0), true}));
}

void CheckNowWindowTest::closingMidCheckLeavesNothingBehind() {
    test::ScriptedServer silent;
    test::ScriptedReply never = test::httpReply("200 OK", "", page("降价"));
    never.silenceBefore = 120s;
    silent.setDefault(never);
    openWindow(u("5"), {u("真|") + toQString(silent.baseUrl()) + u("/hang.html|降价")});

    openByMenu(1);
    QTRY_VERIFY(checkNowWindow() != nullptr);
    QPointer<CheckNowWindow> window = checkNowWindow();
    QSignalSpy shown(window.data(), &CheckNowWindow::reportShown);
    QTRY_VERIFY_WITH_TIMEOUT(silent.requests().size() == 1, 20000);
    QVERIFY(window->isChecking());
    QVERIFY(part<QLabel>("标签_进度")->isVisible());
    QCOMPARE(text("标签_进度"), u("检测中…"));
    // The UI answers meanwhile: 重新检测 abandons the first check and sends another request.
    QTest::mouseClick(part<QPushButton>("按钮_重新检测"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(silent.requests().size() == 2, 20000);
    QVERIFY(window->isChecking());

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(part<QPushButton>("按钮_关闭"), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    // Well under the silence: closing waits for no answer.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(shown.size(), 0);
    QCOMPARE(checkNowWindow(), nullptr);
    QCOMPARE(row(1), (RowView{u("初始"), QColor(0, 0, 0), true}));

    // The main window closes at once with a check under way too.
    openByKey(1);
    QTRY_VERIFY_WITH_TIMEOUT(silent.requests().size() == 3, 20000);
    window = checkNowWindow();
    QVERIFY(window != nullptr);
    timer.restart();
    m_window->close();
    m_window.reset();
    QVERIFY(window.isNull());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void CheckNowWindowTest::anEmptyAddressIsNotFetched() {
    openWindow(u("5"), {u("真||降价")});
    openByKey(1);
    QTRY_VERIFY(checkNowWindow() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!checkNowWindow()->isChecking(), 20000);
    QCOMPARE(text("标签_进度"), u("链接为空，未检测。"));
    QCOMPARE(text("标签_状态行"), u("—"));
    checkNowWindow()->close();

    // Without a current row there is nothing to check.
    m_window->taskView()->selectionModel()->clear();
    m_window->taskView()->setCurrentIndex({});
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    m_window->checkSelectedTaskNow();
    QCOMPARE(MessageBox::shownCount(), boxes + 1);
    QCOMPARE(MessageBox::lastShown().text, u("你未选择任何行！"));
    QCOMPARE(checkNowWindow(), nullptr);
}

void CheckNowWindowTest::aLongKeywordListShowsItsFirstPart() {
    QStringList keywords;
    for (int i = 1; i <= 600; ++i) keywords << u("缺%1").arg(i);
    keywords << u("降价");
    openWindow(u("5"), {u("真|") + nginxUrl("/cnw/shop.html") + u("|") + keywords.join(QLatin1Char('|'))});
    openByKey(1);
    QTRY_VERIFY(checkNowWindow() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!checkNowWindow()->isChecking(), 20000);
    // The keyword past the list's end is found all the same, and the verdict names it.
    QCOMPARE(text("标签_结论"), u("出现关键词：降价"));
    const QString list = part<QTextBrowser>("浏览框_关键词")->toPlainText();
    QVERIFY(list.contains(u("缺500")));
    QVERIFY(!list.contains(u("缺501")));
    QVERIFY2(list.contains(u("共601个关键词，只列出前500个")), qPrintable(list.right(200)));
}

QTEST_MAIN(CheckNowWindowTest)
#include "check_now_window_test.moc"
