// The real main window monitoring real pages: Start and Stop by the button, a whole pass as the
// view shows it, Stop in the middle of a pass, and closing the window while a fetch hangs.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/task_table_model.h"
#include "app/task_table_view.h"
#include "app/window_host.h"
#include "app_test_support.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"

using namespace qv;
using namespace std::chrono_literals;
using test::RowView;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

const QColor kRedText(255, 0, 0);
const QColor kBlackText(0, 0, 0);

std::string page(const char* bodyUtf8) {
    return std::string("<html><head><meta charset=\"utf-8\"><title>商品</title></head><body>") + bodyUtf8 +
           "</body></html>";
}

// Every request waits far longer than any test for its answer.
void answerAfterTwoMinutes(test::ScriptedServer& server) {
    test::ScriptedReply never = test::httpReply("200 OK", "", page("降价"));
    never.silenceBefore = 120s;
    server.setDefault(never);
}

}  // namespace

class MonitorWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QVERIFY(m_dir.emplace().isValid()); }
    void cleanup() {
        m_window.reset();
        m_dir.reset();
    }

    void startResetsAndAPassShowsEveryOutcome();
    void eachCheckedTaskShowsWhenItWasChecked();
    void nothingArrivesAfterStopReturns();
    void closingWhileAFetchHangsSavesTheTableAndEndsPromptly();
    void elapsedTimeTicksAndProgressShowsWhileAFetchHangs();
    void progressEndsAtTheWholePassThenTheLastCheckShows();
    void afterADeleteEveryTaskSendsItsOwnCookie();

private:
    // Writes "配置.ini" (interval, no sound, copies on, the tasks given as "启用|链接|关键词" lines)
    // and opens the real window over the temporary program folder.
    void openWindow(const QString& interval, const QStringList& tasks);
    QPushButton* startButton() const { return m_window->findChild<QPushButton*>(u("按钮_开始")); }
    QString statusBarPart(int part) const {
        return m_window->findChild<QLabel*>(u("状态条1_%1").arg(part))->text();
    }
    void click() { QTest::mouseClick(startButton(), Qt::LeftButton); }
    // The last-check part shows a pass's time once a pass has ended (during one it counts checks).
    bool aPassHasEnded() const {
        const QString part = statusBarPart(1);
        return part.startsWith(u("最近检测：")) && part != u("最近检测：无");
    }
    RowView row(int tableRow) const { return test::rowView(*m_window, tableRow); }
    std::vector<RowView> allRows() const;
    QString nginxUrl(const char* path) const { return toQString(m_nginxBase) + u(path); }
    // The whole seconds that the elapsed-time part shows, or -1 when it shows no seconds.
    int shownSeconds() const;

    std::string m_nginxBase;
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void MonitorWindowTest::initTestCase() {
    test::NginxServer& nginx = test::NginxServer::instance();
    QVERIFY(nginx.started());
    m_nginxBase = nginx.baseUrl();
    nginx.putFile("mw/plain.html", page("今日价格不变"));
    nginx.putFile("mw/hit.html", page("全场降价，欢迎选购"));
    for (int i = 1; i <= 40; ++i) {
        nginx.putFile("mw/many" + std::to_string(i) + ".html", page(i % 4 == 0 ? "降价" : "原价"));
    }
}

void MonitorWindowTest::openWindow(const QString& interval, const QStringList& tasks) {
    m_window = test::openMonitoringWindow(m_dir->path(), interval, tasks);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

std::vector<RowView> MonitorWindowTest::allRows() const {
    std::vector<RowView> rows;
    for (int r = 1; r <= m_window->taskView()->model()->rowCount(); ++r) rows.push_back(row(r));
    return rows;
}

void MonitorWindowTest::startResetsAndAPassShowsEveryOutcome() {
    // One pass, then a long pause.
    openWindow(u("1000"), {u("真|") + nginxUrl("/mw/plain.html") + u("|降价"),
                           u("真|") + nginxUrl("/mw/hit.html") + u("|缺货|降价"),
                           u("真|") + nginxUrl("/mw/missing.html") + u("|降价"),
                           u("假|") + nginxUrl("/mw/hit.html") + u("|降价")});
    TaskTable& table = m_window->taskTable();
    // What an earlier run left: a red hit on a task that is switched off.
    table.setCellText(4, kStatus, toGbk(u("出现关键词：旧")));
    table.setCellTextColour(4, kStatus, kRed);
    QCOMPARE(statusBarPart(1), u("最近检测：无"));
    QCOMPARE(startButton()->text(), u("开始"));

    click();
    QCOMPARE(startButton()->text(), u("停止"));
    QCOMPARE(row(4), (RowView{u("初始"), kBlackText, false}));

    QTRY_VERIFY_WITH_TIMEOUT(aPassHasEnded(), 20000);
    QCOMPARE(row(1), (RowView{u("正常"), kBlackText, true}));
    QCOMPARE(row(2), (RowView{u("出现关键词：降价"), kRedText, false}));
    QCOMPARE(row(3), (RowView{u("异常：404 Not Found"), kBlackText, true}));
    QCOMPARE(row(4), (RowView{u("初始"), kBlackText, false}));
    QVERIFY(statusBarPart(1).contains(u("年")));
    const std::filesystem::path copy =
        toPath(m_dir->path()) / std::filesystem::path(u8"网页/含关键词/127.0.0.1-2.txt");
    QVERIFY(std::filesystem::is_regular_file(copy));

    click();
    QCOMPARE(startButton()->text(), u("开始"));
    // Stop resets nothing.
    QCOMPARE(row(2), (RowView{u("出现关键词：降价"), kRedText, false}));

    // The next Start turns the red hit back to a black "初始"; the task stays switched off.
    click();
    QCOMPARE(startButton()->text(), u("停止"));
    QCOMPARE(row(2), (RowView{u("初始"), kBlackText, false}));
    QTRY_COMPARE_WITH_TIMEOUT(row(1).status, u("正常"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(row(3).status, u("异常：404 Not Found"), 20000);
    QCOMPARE(row(2), (RowView{u("初始"), kBlackText, false}));
    click();
    QCOMPARE(startButton()->text(), u("开始"));
}

void MonitorWindowTest::eachCheckedTaskShowsWhenItWasChecked() {
    openWindow(u("1000"), {u("真|") + nginxUrl("/mw/plain.html") + u("|降价"),
                           u("假|") + nginxUrl("/mw/plain.html") + u("|降价"),
                           u("真|") + nginxUrl("/mw/missing.html") + u("|降价")});
    QAbstractItemModel* model = m_window->taskView()->model();
    auto shown = [model](int tableRow) {
        return model->index(tableRow - 1, kLastCheckColumn).data().toString();
    };
    QCOMPARE(model->headerData(kLastCheckColumn, Qt::Horizontal).toString(), u("最近检测"));
    QVERIFY(!(model->flags(model->index(0, kLastCheckColumn)) & Qt::ItemIsEditable));
    for (int row = 1; row <= 3; ++row) QCOMPARE(shown(row), QString());

    const QTime before = QTime::currentTime().addSecs(-1);
    click();
    QTRY_VERIFY_WITH_TIMEOUT(aPassHasEnded(), 20000);
    click();
    const QTime after = QTime::currentTime().addSecs(1);
    // A fetched page and a failed one were both checked, at a time of this pass; the task that is
    // switched off was not.
    for (int row : {1, 3}) {
        const QTime time = QTime::fromString(shown(row), u("HH:mm:ss"));
        QVERIFY2(time.isValid() && time >= before && time <= after, qPrintable(shown(row)));
    }
    QCOMPARE(shown(2), QString());

    // The time belongs to the task: it moves up with it when a row above goes.
    const QString third = shown(3);
    m_window->taskView()->setCurrentTaskCell(2, kUrl);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    m_window->deleteSelectedTasks();
    QCOMPARE(shown(2), third);

    // A view of the run only: the settings file holds no time, and the next start shows none.
    m_window->close();
    const QString saved = test::readSettingsFile(m_dir->path());
    QVERIFY(!saved.contains(third));
    m_window = test::makeWindow(m_dir->path());
    QCOMPARE(m_window->taskView()->model()->index(0, kLastCheckColumn).data().toString(), QString());
}

void MonitorWindowTest::nothingArrivesAfterStopReturns() {
    // Passes without pause over many pages, and a last page that answers late with a hit.
    test::ScriptedServer slow;
    test::ScriptedReply late = test::httpReply("200 OK", "", page("降价"));
    late.silenceBefore = 1500ms;
    slow.setDefault(late);
    QStringList tasks;
    for (int i = 1; i <= 40; ++i) tasks << u("真|") + nginxUrl("/mw/many%1.html").arg(i) + u("|降价");
    tasks << u("真|") + toQString(slow.baseUrl()) + u("/late.html|降价");
    openWindow(u("0"), tasks);

    click();
    QTRY_VERIFY_WITH_TIMEOUT(slow.requests().size() == 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(row(40).status, u("出现关键词：降价"), 20000);
    QSignalSpy changes(m_window->taskModel(), &QAbstractItemModel::dataChanged);
    click();
    QCOMPARE(startButton()->text(), u("开始"));
    const std::vector<RowView> atStop = allRows();
    const QString bar0 = statusBarPart(0);
    const QString bar1 = statusBarPart(1);
    // Everything the stopped run wrote was shown by the time Stop returned.
    const int changesAtStop = changes.size();

    // Longer than the late page takes to answer: a worker that went on would write its hit.
    QTest::qWait(2500);
    QCOMPARE(changes.size(), changesAtStop);
    QVERIFY(allRows() == atStop);
    QCOMPARE(statusBarPart(0), bar0);
    QCOMPARE(statusBarPart(1), bar1);
    QCOMPARE(row(41), (RowView{u("初始"), kBlackText, true}));
    QVERIFY(!std::filesystem::exists(toPath(m_dir->path()) /
                                     std::filesystem::path(u8"网页/含关键词/127.0.0.1-41.txt")));
}

void MonitorWindowTest::closingWhileAFetchHangsSavesTheTableAndEndsPromptly() {
    test::ScriptedServer hanging;
    answerAfterTwoMinutes(hanging);
    openWindow(u("5"), {u("真|") + nginxUrl("/mw/hit.html") + u("|降价"),
                        u("真|") + toQString(hanging.baseUrl()) + u("/hang.html|降价")});
    QSignalSpy closed(m_window.get(), &MainWindow::closed);

    click();
    QTRY_COMPARE_WITH_TIMEOUT(row(1).status, u("出现关键词：降价"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(hanging.requests().size() == 1, 20000);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_window->close());
    m_window.reset();
    // Well under the hanging reply; a join on the fetch would sit here for two minutes.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(closed.size(), 1);

    // The table as it stood: the hit switched task 1 off; task 2 was still being fetched.
    const QString ini = test::readSettingsFile(m_dir->path());
    const qsizetype task1 = ini.indexOf(u("[监控-1]"));
    const qsizetype task2 = ini.indexOf(u("[监控-2]"));
    QVERIFY2(task1 >= 0 && task2 > task1, qPrintable(ini));
    QVERIFY2(ini.mid(task1, task2 - task1).contains(u("启用=假")), qPrintable(ini));
    QVERIFY2(ini.mid(task2).contains(u("启用=真")), qPrintable(ini));
    QVERIFY2(ini.mid(task2).contains(u("hang.html")), qPrintable(ini));
}

int MonitorWindowTest::shownSeconds() const {
    const QString text = statusBarPart(0);
    const QString prefix = u("运行时长：");
    if (!text.startsWith(prefix) || !text.endsWith(u("秒"))) return -1;
    bool number = false;
    const int seconds = text.mid(prefix.size(), text.size() - prefix.size() - 1).toInt(&number);
    return number ? seconds : -1;
}

void MonitorWindowTest::elapsedTimeTicksAndProgressShowsWhileAFetchHangs() {
    test::ScriptedServer hanging;
    answerAfterTwoMinutes(hanging);
    openWindow(u("1000"), {u("真|") + nginxUrl("/mw/plain.html") + u("|降价"),
                           u("假|") + nginxUrl("/mw/hit.html") + u("|降价"),
                           u("真|") + toQString(hanging.baseUrl()) + u("/hang.html|降价")});
    QCOMPARE(statusBarPart(0), u("运行时长：无"));

    click();
    QTRY_VERIFY_WITH_TIMEOUT(hanging.requests().size() == 1, 20000);
    // The task that is switched off counts for nothing; the hanging one has not ended.
    QTRY_COMPARE_WITH_TIMEOUT(statusBarPart(1), u("检测中 1/2"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(shownSeconds() >= 1, 5000);
    const int first = shownSeconds();
    QTRY_COMPARE_WITH_TIMEOUT(shownSeconds(), first + 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(shownSeconds(), first + 2, 3000);
    QCOMPARE(statusBarPart(1), u("检测中 1/2"));
    QCOMPARE(row(3).status, u("初始"));

    click();
    QCOMPARE(startButton()->text(), u("开始"));
    const QString atStop = statusBarPart(0);
    QVERIFY2(shownSeconds() >= first + 2, qPrintable(atStop));
    // The pass never ended, so no pass time replaces the one there was.
    QCOMPARE(statusBarPart(1), u("最近检测：无"));
    // Longer than a tick: the time stands still once stopped.
    QTest::qWait(1500);
    QCOMPARE(statusBarPart(0), atStop);
    QCOMPARE(statusBarPart(1), u("最近检测：无"));
}

void MonitorWindowTest::progressEndsAtTheWholePassThenTheLastCheckShows() {
    QStringList tasks;
    for (int i = 1; i <= 40; ++i) tasks << u("真|") + nginxUrl("/mw/many%1.html").arg(i) + u("|缺货");
    tasks << u("假|") + nginxUrl("/mw/hit.html") + u("|降价");
    openWindow(u("1000"), tasks);
    auto* host = m_window->findChild<WindowHost*>();
    QVERIFY(host != nullptr);
    QSignalSpy shown(host, &WindowHost::lastCheckTextChanged);

    click();
    QTRY_VERIFY_WITH_TIMEOUT(aPassHasEnded(), 20000);
    click();
    // Every text the part showed, in order: the pass counting up to all 40, then the pass time.
    QStringList texts;
    for (const QList<QVariant>& arguments : shown) texts << arguments.at(0).toString();
    QVERIFY2(texts.size() >= 2, qPrintable(texts.join(u(", "))));
    QCOMPARE(texts.last(), statusBarPart(1));
    QCOMPARE(texts.at(texts.size() - 2), u("检测中 40/40"));
    int done = -1;
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        QVERIFY2(texts[i].startsWith(u("检测中 ")) && texts[i].endsWith(u("/40")), qPrintable(texts[i]));
        const int now = texts[i].mid(4, texts[i].size() - 7).toInt();
        QVERIFY2(now > done, qPrintable(texts.join(u(", "))));
        done = now;
    }
}

void MonitorWindowTest::afterADeleteEveryTaskSendsItsOwnCookie() {
    const char* names[] = {"one", "two", "three", "four"};
    test::ScriptedServer server;
    QString ini = u("[set]\r\nsleep=1000\r\nmusic=假\r\nsave=真\r\n");
    const std::filesystem::path appDir = toPath(m_dir->path());
    std::filesystem::create_directories(appDir / "cookie");
    for (int task = 1; task <= 4; ++task) {
        const std::string path = std::string("/") + names[task - 1];
        server.route(path, test::httpReply("200 OK", "", std::string("page ") + names[task - 1]));
        ini += u("[监控-%1]\r\n启用=真\r\n链接=%2\r\n关键词=absent\r\ncookie=真\r\n")
                   .arg(task)
                   .arg(toQString(server.baseUrl() + path));
        test::writeFile(appDir / "cookie" / (std::to_string(task) + ".txt"),
                        std::string("sid=") + names[task - 1]);
    }
    test::writeSettingsFile(m_dir->path(), ini);
    m_window = std::make_unique<MainWindow>(appDir);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // One pass leaves a page copy of every task.
    click();
    QTRY_VERIFY_WITH_TIMEOUT(aPassHasEnded(), 20000);
    click();
    const std::filesystem::path copies = appDir / std::filesystem::path(u8"网页/临时");
    QCOMPARE(test::readFile(copies / "127.0.0.1-2.txt"), std::string("page two"));

    m_window->taskView()->setCurrentTaskCell(2, kUrl);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_window->findChild<QPushButton*>(u("按钮_删除")), Qt::LeftButton);
    QCOMPARE(MessageBox::lastShown().text, u("确定删除第2行（%1/two）吗？").arg(toQString(server.baseUrl())));
    QCOMPARE(m_window->taskTable().rowCount(), 4);
    // Rows 2 and 3 now hold tasks three and four, and their files moved with them.
    QCOMPARE(test::readFile(copies / "127.0.0.1-2.txt"), std::string("page three"));
    QCOMPARE(test::readFile(copies / "127.0.0.1-3.txt"), std::string("page four"));
    QVERIFY(!std::filesystem::exists(copies / "127.0.0.1-4.txt"));
    QVERIFY(!std::filesystem::exists(appDir / "cookie" / "4.txt"));

    // On the wire: each remaining task sends its own cookie.
    const std::size_t before = server.requests().size();
    click();
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == before + 3 && row(3).status == u("正常"), 20000);
    click();
    const std::vector<std::string> requests = server.requests();
    QCOMPARE(requests.size(), before + 3);
    for (std::size_t i = before; i < requests.size(); ++i) {
        const std::string& request = requests[i];
        const std::string name = request.substr(5, request.find(' ', 5) - 5);
        QVERIFY2(name != "two", request.c_str());
        QVERIFY2(request.find("Cookie: sid=" + name + "\r\n") != std::string::npos, request.c_str());
    }
}

QTEST_MAIN(MonitorWindowTest)
#include "monitor_window_test.moc"
