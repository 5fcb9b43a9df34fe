// The hit record as the user meets it: the real window checks real pages, each hit lands in
// "命中记录.csv", and the 记录 window lists, filters and opens it, across Start, a delete and a
// restart.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "monitor/hit_record.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

using namespace qv;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString u(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string page(const char* bodyUtf8) {
    return std::string("<html><head><meta charset=\"utf-8\"></head><body>") + bodyUtf8 + "</body></html>";
}

// Stands in for the browser and the file viewer: what QDesktopServices was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

}  // namespace

class RecordWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QVERIFY(m_dir.emplace().isValid()); }
    void cleanup();
    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(u("http"));
        QDesktopServices::unsetUrlHandler(u("file"));
    }

    void hitsLandInTheRecordAndTheWindowListsFiltersAndOpensThem();

private:
    // Over the tasks sale (降价), quoted (缺货|到货) and plain (no hit), or over the folder as it is.
    void openMainWindow(bool writeTasks = true);
    QWidget* openRecordWindow();
    QTableView* recordView(QWidget* window) const { return window->findChild<QTableView*>(u("表格_记录")); }
    // The view's rows as "time|serial|url|keywords|context", top first.
    QStringList shownRows(QWidget* window) const;
    // The record file's rows in the same form, newest first.
    QStringList recordedRowsNewestFirst() const;
    // One pass with the Start button, then Stop.
    void runOnePass();
    std::filesystem::path appDir() const { return toPath(m_dir->path()); }

    std::string m_base;
    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    OpenedUrls m_opened;
};

void RecordWindowTest::initTestCase() {
    test::NginxServer& nginx = test::NginxServer::instance();
    QVERIFY(nginx.started());
    m_base = nginx.baseUrl();
    nginx.putFile("rw/sale.html", page("全场降价，欢迎选购"));
    nginx.putFile("rw/quoted.html", page("新品\"限量\"到货, 先到先得"));
    nginx.putFile("rw/plain.html", page("今日价格不变"));
    QDesktopServices::setUrlHandler(u("http"), &m_opened, "open");
    QDesktopServices::setUrlHandler(u("file"), &m_opened, "open");
}

void RecordWindowTest::cleanup() {
    if (m_window) m_window->close();
    m_window.reset();
    m_dir.reset();
}

void RecordWindowTest::openMainWindow(bool writeTasks) {
    const char* tasks[][2] = {
        {"/rw/sale.html", "降价"}, {"/rw/quoted.html", "缺货|到货"}, {"/rw/plain.html", "降价"}};
    QString ini = u("[set]\r\nsleep=1000\r\nmusic=假\r\nsave=真\r\n");
    for (int i = 0; i < 3; ++i) {
        ini += u("[监控-%1]\r\n启用=真\r\n链接=%2\r\n关键词=%3\r\ncookie=假\r\n")
                   .arg(i + 1)
                   .arg(u(m_base + tasks[i][0]), u(tasks[i][1]));
    }
    if (writeTasks) test::writeSettingsFile(m_dir->path(), ini);
    m_window = std::make_unique<MainWindow>(appDir());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QWidget* RecordWindowTest::openRecordWindow() {
    QSignalSpy opened(m_window.get(), &MainWindow::recordWindowOpened);
    auto* item = m_window->findChild<QAction*>(u("命中记录"));
    item->trigger();
    item->trigger();  // the one window comes to the front again
    if (opened.count() != 2) return nullptr;
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u("窗口_记录") && widget->isVisible()) {
            if (found != nullptr) return nullptr;
            found = widget;
        }
    }
    return found;
}

QStringList RecordWindowTest::shownRows(QWidget* window) const {
    const QAbstractItemModel* model = recordView(window)->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList RecordWindowTest::recordedRowsNewestFirst() const {
    QStringList rows;
    for (const HitRecordRow& row : readHitRecord(appDir() / hitRecordFileName()).rows) {
        rows.prepend(
            QStringList{u(row.time), u(row.serial), u(row.url), u(row.keywords), u(row.context)}.join(
                QLatin1Char('|')));
    }
    return rows;
}

void RecordWindowTest::runOnePass() {
    auto* start = m_window->findChild<QPushButton*>(u("按钮_开始"));
    auto* lastCheck = m_window->findChild<QLabel*>(u("状态条1_1"));
    lastCheck->setText(u("最近检测：无"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        lastCheck->text() != u("最近检测：无") && !lastCheck->text().startsWith(u("检测中")), 20000);
    QTest::mouseClick(start, Qt::LeftButton);
}

void RecordWindowTest::hitsLandInTheRecordAndTheWindowListsFiltersAndOpensThem() {
    openMainWindow();
    QWidget* window = openRecordWindow();
    QVERIFY(window != nullptr);
    const QPointer<QWidget> firstWindow = window;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(recordView(window)->model()->rowCount(), 0);
    QVERIFY(window->findChild<QLabel*>(u("标签_数量"))->text().startsWith(u("还没有命中记录")));

    // Two hits while the window is open: it lists them as they land, newest first.
    runOnePass();
    QTRY_COMPARE(recordView(window)->model()->rowCount(), 2);
    const QStringList firstPass = recordedRowsNewestFirst();
    QCOMPARE(shownRows(window), firstPass);
    // Without the times: each hit with its serial, address, keywords and text around the first.
    QStringList hits = {firstPass.value(0).section(QLatin1Char('|'), 1),
                        firstPass.value(1).section(QLatin1Char('|'), 1)};
    hits.sort();
    QCOMPARE(
        hits,
        QStringList(
            {u("1|%1/rw/sale.html|降价|f-8\"></head><body>全场降价，欢迎选购</body></html>").arg(u(m_base)),
             u("2|%1/rw/quoted.html|到货|></head><body>新品\"限量\"到货, 先到先得</body></html>")
                 .arg(u(m_base))}));
    QVERIFY(
        QDateTime::fromString(firstPass.value(0).section(QLatin1Char('|'), 0, 0), u("yyyy-MM-dd HH:mm:ss"))
            .isValid());
    const std::string bytesAfterFirstPass = test::readFile(appDir() / hitRecordFileName());

    // The filter narrows to any text of a row, the buttons follow the selected row.
    auto* filter = window->findChild<QLineEdit*>(u("编辑框_筛选"));
    auto* openPage = window->findChild<QPushButton*>(u("按钮_打开网页"));
    auto* openCopy = window->findChild<QPushButton*>(u("按钮_打开副本"));
    QTest::keyClicks(filter, u("quoted"));
    QCOMPARE(recordView(window)->model()->rowCount(), 1);
    QVERIFY(!openPage->isEnabled());
    recordView(window)->setCurrentIndex(recordView(window)->model()->index(0, 2));
    QVERIFY(openPage->isEnabled());
    QVERIFY(openCopy->isEnabled());
    m_opened.urls.clear();
    QTest::mouseClick(openPage, Qt::LeftButton);
    QTest::mouseClick(openCopy, Qt::LeftButton);
    QCOMPARE(m_opened.urls.size(), 2);
    QCOMPARE(m_opened.urls[0], QUrl(u(m_base + "/rw/quoted.html")));
    const std::string copy = toPath(m_opened.urls[1].toLocalFile()).string();
    QVERIFY2(copy.starts_with((appDir() / std::filesystem::path(u8"网页/命中记录/")).string()), copy.c_str());
    QVERIFY2(copy.ends_with("-127.0.0.1-2.txt"), copy.c_str());
    QVERIFY(test::readFile(copy).find(toGbk(u("先到先得"))) != std::string::npos);
    // A copy that has gone cannot be opened.
    std::filesystem::remove(copy);
    filter->clear();
    filter->setText(u("先到先得"));
    recordView(window)->setCurrentIndex(recordView(window)->model()->index(0, 0));
    QVERIFY(openPage->isEnabled());
    QVERIFY(!openCopy->isEnabled());
    filter->setText(u("不在任何一行里"));
    QCOMPARE(recordView(window)->model()->rowCount(), 0);
    filter->clear();
    QCOMPARE(recordView(window)->model()->rowCount(), 2);

    // Start resets the statuses and a delete renumbers the tasks; the record only grows.
    for (int row : {1, 2}) m_window->taskTable().setCellChecked(row, kEnabled, true);
    runOnePass();
    QTRY_COMPARE(recordView(window)->model()->rowCount(), 4);
    QCOMPARE(shownRows(window), recordedRowsNewestFirst());
    QCOMPARE(recordedRowsNewestFirst().mid(2), firstPass);
    m_window->taskView()->setCurrentTaskCell(1, kUrl);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_window->findChild<QPushButton*>(u("按钮_删除")), Qt::LeftButton);
    QCOMPARE(m_window->taskTable().rowCount(), 3);  // the header row and two tasks
    const std::string bytes = test::readFile(appDir() / hitRecordFileName());
    QCOMPARE(bytes.substr(0, bytesAfterFirstPass.size()), bytesAfterFirstPass);

    // A new window on the same folder lists the same hits.
    m_window->close();
    QTRY_VERIFY(firstWindow.isNull());
    m_window.reset();
    openMainWindow(false);
    QWidget* again = openRecordWindow();
    QVERIFY(again != nullptr);
    QCOMPARE(shownRows(again), recordedRowsNewestFirst());
    QCOMPARE(recordView(again)->model()->rowCount(), 4);
    QCOMPARE(test::readFile(appDir() / hitRecordFileName()), bytes);
}

QTEST_MAIN(RecordWindowTest)
#include "record_window_test.moc"
