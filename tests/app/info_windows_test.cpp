/*
 * Drives the help and about entries of the main window's menus and checks the windows they open.
 * Each entry opens one visible, ownerless, non-modal top-level window of a fixed frame size, the
 * help texts fit their labels, and the about window's labels stand in one column. A UrlRecorder is
 * registered as the http and https handler for the whole run, so any QDesktopServices::openUrl
 * call lands in its list and no browser starts. Before each test function, init builds a fresh
 * folder and a shown main window; cleanup closes and destroys both before the next one.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/main_window.h"
#include "app_test_support.h"

using namespace qv;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Matches the title exactly and skips hidden windows, so a closed info window stops counting. An
// empty list means none is open, and the list's length shows whether an entry opened a second
// copy.
QList<QWidget*> visibleWindowsTitled(const QString& title) {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) found.append(widget);
    }
    return found;
}

}  // namespace

// Stands in for the browser: records the addresses the program asks to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by the name given in setUrlHandler, so it must stay a slot
    // named open.
    void open(const QUrl& url) { opened.append(url); }

public:
    QList<QUrl> opened;
};

class InfoWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void menuItemsOpenOwnerlessWindowsOnce_data();
    void menuItemsOpenOwnerlessWindowsOnce();
    void faqAndGuideTextsFitTheirLabels();
    void aboutWindowShowsVersionDateAndOpensTheSite();
    void homePageMenuOpensTheHomePage();

private:
    // Triggers the action found by object name, without going through the menus. A failing QVERIFY
    // here only returns from this helper, and the calling test goes on.
    void trigger(const char* action) {
        QAction* item = m_window->findChild<QAction*>(u(action));
        QVERIFY(item != nullptr);
        item->trigger();
    }

    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    UrlRecorder m_browser;
};

void InfoWindowsTest::initTestCase() {
    // Registered once for the whole run with the recorder's address; m_browser lives as long as
    // the test object, so the handler stays valid until cleanupTestCase removes it.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
}

void InfoWindowsTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void InfoWindowsTest::init() {
    m_dir.emplace();
    m_window = test::makeWindow(m_dir->path());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Cleared after the window is shown, so each test function sees only the addresses its own
    // steps opened.
    m_browser.opened.clear();
}

void InfoWindowsTest::cleanup() {
    m_window->close();
    m_window.reset();
    m_dir.reset();
    // Processes pending events, such as the closes and deletions above, before the next function
    // builds its window.
    QTest::qWait(0);
}

void InfoWindowsTest::menuItemsOpenOwnerlessWindowsOnce_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    // Each row gives the action's name, the title of the window it opens and that window's frame
    // size with its border.
    QTest::newRow("常见问题") << u("常见问题") << u("帮助_常见问题") << QSize(415, 185);
    QTest::newRow("Cookie设置") << u("Cookie设置") << u("帮助_Cookie设置") << QSize(1132, 585);
    QTest::newRow("版权") << u("版权") << u("关于（Quorvexa-Zelbrin软件）") << QSize(284, 174);
}

void InfoWindowsTest::menuItemsOpenOwnerlessWindowsOnce() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    trigger(item.toUtf8().constData());
    QList<QWidget*> shown = visibleWindowsTitled(title);
    QCOMPARE(shown.size(), 1);
    QWidget* window = shown.first();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->parentWidget(), nullptr);
    QVERIFY(!window->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(window->frameGeometry().size(), size);
    // The main window goes on working.
    m_window->addTask();
    // rowCount counts row 0 as well as the two sample tasks, so three rows plus one added task
    // make 4.
    QCOMPARE(m_window->taskTable().rowCount(), 4);

    // Choosing the item again brings the same window back.
    trigger(item.toUtf8().constData());
    // The same pointer in the same one-element list shows the window was brought back, not
    // rebuilt.
    QCOMPARE(visibleWindowsTitled(title), shown);
    // Closing the main window closes it too.
    m_window->close();
    // QTRY waits, because the info window can close after the main window's close returns.
    QTRY_VERIFY(visibleWindowsTitled(title).isEmpty());
}

void InfoWindowsTest::faqAndGuideTextsFitTheirLabels() {
    trigger("常见问题");
    trigger("Cookie设置");
    const struct {
        const char* title;
        const char* label;
        QRect rect;
    } labels[] = {
        {"帮助_常见问题", "标签1", {16, 16, 384, 128}},
        {"帮助_Cookie设置", "标签1", {16, 48, 424, 264}},
    };
    for (const auto& entry : labels) {
        // value(0) gives nullptr when no window has that title, and the QVERIFY below catches it.
        QWidget* window = visibleWindowsTitled(u(entry.title)).value(0);
        QVERIFY(window != nullptr);
        auto* label = window->findChild<QLabel*>(u(entry.label));
        QVERIFY(label != nullptr);
        QCOMPARE(label->geometry(), entry.rect);
        // The whole text fits the label: nothing is cut off at the bottom.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), entry.title);
    }
    QWidget* guide = visibleWindowsTitled(u("帮助_Cookie设置")).value(0);
    auto* tabs = guide->findChild<QTabWidget*>(u("选择夹1"));
    QVERIFY(tabs != nullptr);
    QCOMPARE(tabs->geometry(), QRect(464, 16, 648, 528));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), u("图一"));
    QCOMPARE(tabs->tabText(1), u("图二"));
    QWidget* figure1 = guide->findChild<QWidget*>(u("图片框1"));
    QWidget* figure2 = guide->findChild<QWidget*>(u("图片框2"));
    // The figure's origin is mapped into the tab widget's coordinates, so the rectangle includes
    // the tab bar and page offsets.
    QCOMPARE(QRect(figure1->mapTo(tabs, QPoint(0, 0)), figure1->size()), QRect(16, 40, 616, 320));
    // The second figure is checked only after its page is made current.
    tabs->setCurrentIndex(1);
    QCOMPARE(QRect(figure2->mapTo(tabs, QPoint(0, 0)), figure2->size()), QRect(16, 40, 616, 472));
    auto* caption = guide->findChild<QLabel*>(u("标签2"));
    QCOMPARE(caption->text(), u("（图一）"));
}

void InfoWindowsTest::aboutWindowShowsVersionDateAndOpensTheSite() {
    trigger("版权");
    QWidget* about = visibleWindowsTitled(u("关于（Quorvexa-Zelbrin软件）")).value(0);
    QVERIFY(about != nullptr);
    const struct {
        const char* name;
        int y;
        const char* prefix;
    } labels[] = {
        {"标签_vs", 24, "当前版本：1.7"},
        {"标签_date", 48, "发布日期：2017.2.24"},
        {"标签_官网", 72, "官方网站：http://www.zelbrin.com/"},
        {"标签_qq", 96, "客服QQ  ："},
    };
    for (const auto& entry : labels) {
        auto* label = about->findChild<QLabel*>(u(entry.name));
        QVERIFY2(label != nullptr, entry.name);
        // Every label starts at x = 56, and the labels run 24 pixels apart from y = 24 to y = 96.
        QCOMPARE(label->pos(), QPoint(56, entry.y));
        QVERIFY(label->text().startsWith(u(entry.prefix)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(label->geometry().right() < about->width());
    }
    auto* site = about->findChild<QLabel*>(u("标签_官网"));
    QTest::mousePress(site, Qt::LeftButton);
    // A press alone must leave the recorder's list empty.
    QVERIFY(m_browser.opened.isEmpty());  // it opens on release, not on press
    QTest::mouseRelease(site, Qt::LeftButton);
    QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(u("http://www.zelbrin.com/"))});
}

void InfoWindowsTest::homePageMenuOpensTheHomePage() {
    trigger("官方网站");
    QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(u("http://www.zelbrin.com/"))});
}

QTEST_MAIN(InfoWindowsTest)
#include "info_windows_test.moc"
