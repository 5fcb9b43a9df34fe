// Hits and failing tasks as the user is told of them: desktop notifications through a private
// session bus with a notification service of our own, the tray's count and the window title, and
// the notification's action opening the page. The real window watches real pages on nginx.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/notifier.h"
#include "app/qt_text.h"
#include "app/tray_icon.h"
#include "app/window_host.h"
#include "app_test_support.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Turns the UTF-8 literals that fill these tests into QStrings, so the Chinese settings keys,
// texts and object names compare correctly.
const QString kService = u("org.freedesktop.Notifications");
// Milliseconds that every asynchronous wait in these tests allows before it fails.
constexpr int kLimit = 20000;

// A session bus of the test's own, so no desktop's notifications are reached and nothing of
// theirs reaches the test. Set up before QApplication, which reads DBUS_SESSION_BUS_ADDRESS.
class PrivateSessionBus {
public:
    // Writes a bus config that listens on a socket in its own folder and lets any name be owned
    // and any message be sent, starts dbus-daemon on it, and exports the address only once the
    // socket exists; it returns false if the daemon dies first, the socket never shows up or
    // setenv fails.
    bool start() {
        const std::filesystem::path socket = m_dir.path() / "bus";
        const std::filesystem::path config = m_dir.path() / "session.conf";
        test::writeFile(config,
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=" +
                            socket.string() +
                            "</listen><auth>EXTERNAL</auth>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // --nofork keeps the daemon as the tracked child itself, so running() below reports its
        // real state; its output goes to a log in the same folder.
        m_daemon =
            test::ChildProcess({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"},
                               (m_dir.path() / "daemon.log").string());
        // Polls up to 1000 times at 10 ms, about ten seconds, for the socket; a daemon that has
        // already exited ends the wait at once instead of using up the full time.
        for (int i = 0; i < 1000 && !std::filesystem::exists(socket); ++i) {
            if (!m_daemon.running()) return false;
            std::this_thread::sleep_for(10ms);
        }
        if (!std::filesystem::exists(socket)) return false;
        // Overwrites any inherited address, so the QApplication made afterwards joins only this
        // bus; setenv returns 0 on success.
        return setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1) == 0;
    }
    // init writes the recorder's log here, so it outlives each test's own temporary folder.
    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    // Holds the socket, config and logs for the whole run, beside the daemon process below.
    test::TempDir m_dir;
    test::ChildProcess m_daemon;
};

// main points this at its stack-held bus before any test runs; init dereferences it, so the tests
// run only through main.
PrivateSessionBus* privateBus = nullptr;

// Asks the bus daemon whether some process owns the notification name right now.
bool serviceOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
}

}  // namespace

// Each test gets a fresh recorder and program folder in init, opens a real window over a settings
// file it writes, and compares the recorder's Notify calls with the tray tooltip, the window title
// and the unseen-hit count.
class NotificationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aHitNotifiesOnceAndCountsUntilTheWindowIsSeen();
    void threeFailuresInARowAlertOnceAndRecoveryOnceMore();
    void withoutAServiceTheNoticeGoesToTheTray();
    void closingStaysInTheTrayOnlyWhenChosen();

private:
    void openWindow(const QString& interval, const QString& url, const QString& keywords);
    // Every Notify call the service received, in order.
    std::vector<QJsonObject> received() const;
    // Makes the recorder send an action signal for notification id with this key, as a click on
    // the notification would; only a D-Bus error reply fails the check.
    void invokeAction(uint id, const QString& key) const;
    QPushButton* startButton() const { return m_window->findChild<QPushButton*>(u("按钮_开始")); }
    QString toolTip() const { return m_window->findChild<QSystemTrayIcon*>(u("托盘图标"))->toolTip(); }
    // Tray entries are found by object name, so the start entry can switch its label between start
    // and stop without breaking the lookup.
    QAction* trayItem(const char* name) const {
        return m_window->trayIcon()->menu()->findChild<QAction*>(u(name));
    }
    // Another window takes the focus, so hits count as not seen.
    void lookAway();
    QString nginxUrl(const char* path) const { return toQString(m_nginxBase) + u(path); }

    std::string m_nginxBase;
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QWidget> m_otherWindow;
    // The recorder process: replaced in each init and stopped in cleanup; one test stops it early
    // to take the service off the bus.
    test::ChildProcess m_service;
    // The title straight after construction, before any hit appends a count to it.
    QString m_baseTitle;
    // Pages the notifier asked to open, caught by the opener set in openWindow, so no browser is
    // ever started.
    std::vector<QUrl> m_opened;
};

// The session bus checked here is already the private one, because main exported its address
// before QApplication was built.
void NotificationsTest::initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    test::NginxServer& nginx = test::NginxServer::instance();
    QVERIFY(nginx.started());
    m_nginxBase = nginx.baseUrl();
    nginx.putFile("nt/hit.html", "<html><meta charset=\"utf-8\"><body>今日全场降价</body></html>");
}

void NotificationsTest::init() {
    QVERIFY(m_dir.emplace().isValid());
    m_opened.clear();
    // Starts a fresh recorder, so no earlier test's calls show up in received(); the wait lasts
    // until it has claimed the name.
    m_service =
        test::ChildProcess({QV_NOTIFICATION_RECORDER_BIN}, (privateBus->dir() / "recorder.log").string());
    QTRY_VERIFY_WITH_TIMEOUT(serviceOnBus(), kLimit);
}

// quit closes the window together with any windows it opened; the DeferredDelete pass runs pending
// deleteLater deletions now instead of during a later test.
void NotificationsTest::cleanup() {
    // Closed as the user would, so the windows it opened (the record) go with it.
    if (m_window) m_window->quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    m_otherWindow.reset();
    m_dir.reset();
    m_service.stop();
}

void NotificationsTest::openWindow(const QString& interval, const QString& url, const QString& keywords) {
    // One enabled task, with sound, page copies and cookies off. The multi-argument arg fills %1
    // to %3 in a single pass, so a percent sign inside the URL is left alone.
    test::writeSettingsFile(m_dir->path(), u("[set]\r\nsleep=%1\r\nmusic=假\r\nsave=假\r\n"
                                             "[监控-1]\r\n启用=真\r\n链接=%2\r\n关键词=%3\r\ncookie=假\r\n")
                                               .arg(interval, url, keywords));
    m_window = std::make_unique<MainWindow>(toPath(m_dir->path()));
    // Taken before show and before any hit; every title check compares against it.
    m_baseTitle = m_window->windowTitle();
    // Set before the run starts, so an open action records the URL here instead of launching it.
    m_window->notifier()->setUrlOpener([this](const QUrl& page) { m_opened.push_back(page); });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

std::vector<QJsonObject> NotificationsTest::received() const {
    // Received is the recorder's own method; each string it returns is one Notify call as JSON,
    // kept in order, and a line that fails to parse becomes an empty object.
    QDBusInterface recorder(kService, u("/recorder"), u("org.quorvexa.test.NotificationRecorder"));
    const QDBusReply<QStringList> reply = recorder.call(u("Received"));
    std::vector<QJsonObject> calls;
    for (const QString& line : reply.value())
        calls.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
    return calls;
}

void NotificationsTest::invokeAction(uint id, const QString& key) const {
    QDBusInterface recorder(kService, u("/recorder"), u("org.quorvexa.test.NotificationRecorder"));
    QVERIFY(recorder.call(u("InvokeAction"), id, key).type() != QDBusMessage::ErrorMessage);
}

// The extra widget is created once and reused; taking activation away from the main window makes
// new hits count as unseen, and QTRY_VERIFY waits because activation arrives asynchronously.
void NotificationsTest::lookAway() {
    if (!m_otherWindow) m_otherWindow = std::make_unique<QWidget>();
    m_otherWindow->show();
    m_otherWindow->activateWindow();
    QTRY_VERIFY(m_otherWindow->isActiveWindow());
    QVERIFY(!m_window->isActiveWindow());
}

void NotificationsTest::aHitNotifiesOnceAndCountsUntilTheWindowIsSeen() {
    const QString url = nginxUrl("/nt/hit.html");
    // One pass, then a long pause.
    openWindow(u("1000"), url, u("缺货|降价"));
    lookAway();
    QCOMPARE(toolTip(), u("Quorvexa"));
    QCOMPARE(trayItem("托盘_开始")->text(), u("开始"));

    QTest::mouseClick(startButton(), Qt::LeftButton);
    QCOMPARE(trayItem("托盘_开始")->text(), u("停止"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->unseenHits(), 1, kLimit);
    QCOMPARE(toolTip(), u("Quorvexa — 1 个新命中"));
    QCOMPARE(m_window->windowTitle(), m_baseTitle + u(" — 1 个新命中"));
    // Told before the count went up: the service has it by now.
    std::vector<QJsonObject> calls = received();
    // Only one of the two keywords is on the page, so the body below names just that one.
    QCOMPARE(calls.size(), 1u);
    const QJsonObject hit = calls[0];
    QCOMPARE(hit[u("app")].toString(), u("Quorvexa"));
    QCOMPARE(hit[u("summary")].toString(), u("出现关键词"));
    QCOMPARE(hit[u("body")].toString(), u("序号 1：%1\n关键词：降价").arg(url));
    // Keys and labels alternate: a default action and an open action, both carrying the same
    // label.
    QCOMPARE(hit[u("actions")].toArray().toVariantList(),
             (QVariantList{u("default"), u("打开网页"), u("open"), u("打开网页")}));

    // The notification's action opens the page; a key it never offered does nothing.
    const uint id = hit[u("id")].toInteger();
    // The unknown key goes first, so if it opened anything m_opened would hold a second or a wrong
    // entry when the checks below run.
    invokeAction(id, u("something-else"));
    invokeAction(id, u("open"));
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1u, kLimit);
    QCOMPARE(m_opened[0], QUrl(url));

    // Seeing the window clears the count.
    m_window->activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->unseenHits(), 0, kLimit);
    QCOMPARE(toolTip(), u("Quorvexa"));
    QCOMPARE(m_window->windowTitle(), m_baseTitle);

    // Stop and Start from the tray: the next run's hit counts again, and 显示窗口 clears it.
    lookAway();
    // The run is still going, so this trigger stops it, and the button follows the tray.
    trayItem("托盘_开始")->trigger();
    QCOMPARE(startButton()->text(), u("开始"));
    QCOMPARE(trayItem("托盘_开始")->text(), u("开始"));
    // A hit switches its task off; the user switches it on again.
    m_window->taskTable().setCellChecked(1, kEnabled, true);
    // Start resets the table, and the re-enabled task hits again, giving the second notification.
    trayItem("托盘_开始")->trigger();
    QCOMPARE(startButton()->text(), u("停止"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->unseenHits(), 1, kLimit);
    QCOMPARE(received().size(), 2u);
    trayItem("托盘_显示窗口")->trigger();
    QCOMPARE(m_window->unseenHits(), 0);
    QCOMPARE(toolTip(), u("Quorvexa"));
    QTRY_VERIFY(m_window->isActiveWindow());
    // Opening the record from the tray clears the count too.
    lookAway();
    m_window->taskTable().setCellChecked(1, kEnabled, true);
    // Stop and then Start, because the run begun from the tray is still going; the new pass gives
    // the third hit.
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->unseenHits(), 1, kLimit);
    QSignalSpy recordOpened(m_window.get(), &MainWindow::recordWindowOpened);
    trayItem("托盘_记录")->trigger();
    QCOMPARE(recordOpened.size(), 1);
    QCOMPARE(m_window->unseenHits(), 0);
    QCOMPARE(m_window->windowTitle(), m_baseTitle);
    // Stops the run; three notifications for three hits, while m_opened still holds only the one
    // action's page.
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QCOMPARE(received().size(), 3u);
    QCOMPARE(m_opened.size(), 1u);
}

void NotificationsTest::threeFailuresInARowAlertOnceAndRecoveryOnceMore() {
    const std::string page = "nt/comes-and-goes.html";
    // With the page gone, nginx answers every fetch with 404 until putFile brings it back; it is
    // removed in case an earlier run left it there.
    std::filesystem::remove(test::NginxServer::instance().docRoot() / page);
    const QString url = nginxUrl("/nt/comes-and-goes.html");
    // No pause: pass after pass.
    openWindow(u("0"), url, u("降价"));
    auto* host = m_window->findChild<WindowHost*>();
    // The text changes while a pass counts and again when it ends; only texts that start with the
    // last-check prefix mark an ended pass, and passesEnded counts just those.
    QSignalSpy passes(host, &WindowHost::lastCheckTextChanged);
    QTest::mouseClick(startButton(), Qt::LeftButton);

    // With no pause, failing passes follow one another until the alert arrives.
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), 1u, kLimit);
    const QJsonObject failing = received()[0];
    QCOMPARE(failing[u("summary")].toString(), u("检测连续失败"));
    QCOMPARE(failing[u("body")].toString(), u("序号 1：%1\n异常：404 Not Found").arg(url));
    QCOMPARE(failing[u("actions")].toArray().size(), 4);
    // More failed passes go by without another alert.
    auto passesEnded = [&passes] {
        return std::count_if(passes.cbegin(), passes.cend(), [](const QList<QVariant>& args) {
            return args[0].toString().startsWith(u("最近检测："));
        });
    };
    const auto endedAtAlert = passesEnded();
    // Three further ended passes give any repeated alert time to reach the recorder.
    QTRY_VERIFY_WITH_TIMEOUT(passesEnded() >= endedAtAlert + 3, kLimit);
    QCOMPARE(received().size(), 1u);

    // The page comes back: one more notification, and none for the passes after it.
    test::NginxServer::instance().putFile(page, "<html><body>原价</body></html>");
    QTRY_COMPARE_WITH_TIMEOUT(received().size(), 2u, kLimit);
    const QJsonObject recovered = received()[1];
    QCOMPARE(recovered[u("summary")].toString(), u("恢复正常"));
    QCOMPARE(recovered[u("body")].toString(), u("序号 1：%1\n正常").arg(url));
    const auto endedAtRecovery = passesEnded();
    QTRY_VERIFY_WITH_TIMEOUT(passesEnded() >= endedAtRecovery + 3, kLimit);
    // Stopped before the final count, so no later pass can add a call.
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QCOMPARE(received().size(), 2u);
    // Failures are not hits.
    QCOMPARE(m_window->unseenHits(), 0);
}

void NotificationsTest::withoutAServiceTheNoticeGoesToTheTray() {
    // Stopping the recorder frees the name; the notifier built here has a fallback callback, and
    // with no service the notice reaches that callback instead, which the wait below picks up.
    m_service.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!serviceOnBus(), kLimit);
    std::vector<Notice> fallback;
    DBusNotifier notifier([&fallback](const Notice& notice) { fallback.push_back(notice); }, {});
    notifier.notify(
        {u("出现关键词"), u("序号 1：http://127.0.0.1/\n关键词：降价"), QUrl(u("http://127.0.0.1/"))});
    QTRY_COMPARE_WITH_TIMEOUT(fallback.size(), 1u, kLimit);
    QCOMPARE(fallback[0].summary, u("出现关键词"));
    QCOMPARE(fallback[0].body, u("序号 1：http://127.0.0.1/\n关键词：降价"));
}

void NotificationsTest::closingStaysInTheTrayOnlyWhenChosen() {
    openWindow(u("1000"), nginxUrl("/nt/hit.html"), u("降价"));
    QAction* stay = trayItem("托盘_关闭时留在托盘");
    QVERIFY(stay->isCheckable());
    QVERIFY(!stay->isChecked());
    // A desktop with a tray to come back to.
    m_window->trayIcon()->icon()->show();
    QSignalSpy closed(m_window.get(), &MainWindow::closed);
    stay->trigger();
    // Triggering the entry saves the choice to the settings file; QTRY allows for the write to
    // land a little later.
    QTRY_VERIFY(test::readSettingsFile(m_dir->path()).contains(u("tray=真")));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    // With the choice on and a tray shown, close only hides the window and does not emit closed.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(closed.size(), 0);
    // The run goes on in the background.
    QCOMPARE(trayItem("托盘_开始")->text(), u("停止"));
    trayItem("托盘_显示窗口")->trigger();
    QVERIFY(m_window->isVisible());
    // Quitting from the tray is what ends the program, so closed fires exactly once here.
    trayItem("托盘_退出")->trigger();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!m_window->isVisible());

    // The choice comes back at the next start; without a tray to return to, closing ends the program.
    m_window = std::make_unique<MainWindow>(toPath(m_dir->path()));
    QVERIFY(trayItem("托盘_关闭时留在托盘")->isChecked());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QSignalSpy closedAgain(m_window.get(), &MainWindow::closed);
    m_window->close();
    QCOMPARE(closedAgain.size(), 1);
}

// The bus has to be running and its address exported before QApplication exists, and it stays on
// main's stack for as long as any test runs.
int main(int argc, char* argv[]) {
    PrivateSessionBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "the private session bus did not start\n");
        return 1;
    }
    privateBus = &bus;
    QApplication app(argc, argv);
    NotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "notifications_test.moc"
