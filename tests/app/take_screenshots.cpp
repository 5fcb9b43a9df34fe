// Shows the main window, each information window and the hit record (with a few sample hits) in a
// temporary program folder and saves a picture of each into the folder given as the first argument. Run it
// under Xvfb (docs/screenshots.sh). With "--main NAME" it pictures only the main window, frame included, at
// its first size (NAME.png) and maximised (NAME-maximised.png), which needs a window manager; "--boxes" adds
// the two message boxes of the 删除 button (NAME-no-selection.png, NAME-confirmation.png).
// The 立即检测 window shows a check of a local page served by the tests' scripted server.
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/check_now_window.h"
#include "app/main_window.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/qt_translations.h"
#include "app/task_table_view.h"
#include "monitor/hit_record.h"
#include "monitor/page_copy.h"
#include "support/scripted_server.h"
#include "tasks/task_table.h"

namespace {

QWidget* topLevelTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) return widget;
    }
    return nullptr;
}

bool save(QWidget* window, const QString& file) {
    QTest::qWait(300);
    QPixmap picture = window->screen()->grabWindow(window->winId());
    if (picture.isNull() || picture.size() != window->size()) picture = window->grab();
    return picture.save(file);
}

// The window as the screen shows it, with the title bar and border of the window manager.
bool saveFramed(QWidget* window, const QString& file) {
    QTest::qWait(500);
    const QRect frame = window->frameGeometry();
    const QPixmap picture =
        window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return !picture.isNull() && picture.save(file);
}

// Pictures the message box that `open` shows, then closes it.
bool saveMessageBox(const std::function<void()>& open, const QString& file) {
    bool ok = false;
    QTimer::singleShot(0, [&ok, file] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
        QWidget* box = QApplication::activeModalWidget();
        if (!QTest::qWaitForWindowExposed(box)) return;
        ok = saveFramed(box, file);
        box->close();
    });
    open();
    return ok;
}

// 立即检测 on a task whose address redirects to a shop page that holds two of its three keywords.
bool saveCheckNowWindow(qv::MainWindow& window, const QString& file) {
    qv::test::ScriptedServer server;
    server.route("/x2", qv::test::httpReply("302 Found", "Location: /shop/x2.html\r\n", ""));
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>星云手机 X2 新品预售</title></head>\n"
        "<body><h1>星云手机 X2</h1><p>新品预售：今日全场降价 300 元，另有以旧换新优惠。"
        "部分颜色暂时缺货，请关注补货通知。</p></body></html>\n";
    server.route("/shop/x2.html", qv::test::httpReply("200 OK",
                                                      "Content-Type: text/html; charset=utf-8\r\n"
                                                      "Cache-Control: no-cache\r\n",
                                                      page));
    qv::TaskTable& table = window.taskTable();
    const int row = table.addTask();
    table.setCellText(row, qv::kUrl, server.baseUrl() + "/x2");
    table.setCellText(row, qv::kKeywords, qv::toGbk(QStringLiteral("降价|到货|优惠")));
    window.taskView()->setCurrentTaskCell(row, qv::kUrl);
    window.checkSelectedTaskNow();
    auto* shown = qobject_cast<qv::CheckNowWindow*>(topLevelTitled(QStringLiteral("立即检测")));
    if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) return false;
    if (!QTest::qWaitFor([shown] { return !shown->isChecking(); }, 20000)) return false;
    const bool ok = save(shown, file);
    shown->close();
    table.removeTask(row);
    return ok;
}

int mainWindowOnly(const QString& out, const QString& name, bool boxes) {
    QTemporaryDir appDir;
    qv::MainWindow window(qv::toPath(appDir.path()));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    bool ok = saveFramed(&window, out + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (boxes) {
        ok = saveMessageBox([&window] { window.deleteSelectedTasks(); },
                            out + QLatin1Char('/') + name + QStringLiteral("-no-selection.png")) &&
             ok;
        window.taskView()->selectAll();
        ok = saveMessageBox([&window] { window.deleteSelectedTasks(); },
                            out + QLatin1Char('/') + name + QStringLiteral("-confirmation.png")) &&
             ok;
        window.taskView()->clearSelection();
    }
    const QSize first = window.size();
    window.showMaximized();
    if (!QTest::qWaitFor([&] { return window.isMaximized() && window.size() != first; }, 5000)) return 1;
    ok = saveFramed(&window, out + QLatin1Char('/') + name + QStringLiteral("-maximised.png")) && ok;
    window.close();
    return ok ? 0 : 1;
}

// A few hits in the program folder's record, with the page copies of two of them.
void writeSampleRecord(const std::filesystem::path& appDir) {
    const qv::HitRecordRow rows[] = {
        {"2026-12-13 09:12:05", "2", "https://www.example.com/shop/item/1024", "降价",
         "限时优惠：全场降价，满199减50，欢迎选购", "网页/命中记录/20261213-091205-www.example.com-2.txt"},
        {"2026-12-13 10:30:41", "1", "https://bbs.example.org/forum-12-1.html", "到货|现货",
         "本周新品已到货，现货数量有限，先到先得", ""},
        {"2026-12-13 11:02:17", "3", "https://news.example.net/tech/2026/1213.html", "发布会",
         "今晚八点的发布会将公布新款手机的价格和上市时间", ""},
        {"2026-12-13 11:45:59", "2", "https://www.example.com/shop/item/2048", "降价",
         "会员专享：本店商品降价，下单立减30元", "网页/命中记录/20261213-114559-www.example.com-2.txt"},
    };
    qv::HitRecord record(appDir / qv::hitRecordFileName());
    std::filesystem::create_directories(appDir / qv::hitCopyFolder());
    for (const qv::HitRecordRow& row : rows) {
        record.append(row);
        if (!row.copyFile.empty()) std::ofstream(appDir / row.copyFile) << "<html>…</html>";
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(qv::programFont());
    qv::installQtTranslations();
    if (argc < 2) return 2;
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QStringList options = QApplication::arguments().mid(2);
    if (options.size() >= 2 && options[0] == QStringLiteral("--main")) {
        return mainWindowOnly(out, options[1], options.contains(QStringLiteral("--boxes")));
    }
    QTemporaryDir appDir;
    writeSampleRecord(qv::toPath(appDir.path()));
    qv::MainWindow window(qv::toPath(appDir.path()));
    window.move(0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    bool ok = save(&window, out + QStringLiteral("/main-window.png"));
    const struct {
        void (qv::MainWindow::*open)();
        QString title;
        QString file;
    } windows[] = {
        {&qv::MainWindow::openFaqWindow, QStringLiteral("帮助_常见问题"), QStringLiteral("faq-window.png")},
        {&qv::MainWindow::openCookieGuideWindow, QStringLiteral("帮助_Cookie设置"),
         QStringLiteral("cookie-guide-window.png")},
        {&qv::MainWindow::openAboutWindow, QStringLiteral("关于（Quorvexa-Zelbrin软件）"),
         QStringLiteral("about-window.png")},
        {&qv::MainWindow::openRecordWindow, QStringLiteral("命中记录"), QStringLiteral("record-window.png")},
    };
    for (const auto& info : windows) {
        (window.*info.open)();
        QWidget* shown = topLevelTitled(info.title);
        if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) return 1;
        // The newest hit picked, so that both of its buttons show.
        if (auto* records = shown->findChild<QTableView*>(QStringLiteral("表格_记录"))) {
            records->setCurrentIndex(records->model()->index(0, 0));
        }
        ok = save(shown, out + QLatin1Char('/') + info.file) && ok;
        // The guide's second figure, on its own page.
        if (auto* tabs = shown->findChild<QTabWidget*>(QStringLiteral("选择夹1"))) {
            tabs->setCurrentIndex(1);
            ok = save(shown, out + QStringLiteral("/cookie-guide-window-figure2.png")) && ok;
        }
        shown->close();
    }
    ok = saveCheckNowWindow(window, out + QStringLiteral("/check-now-window.png")) && ok;
    window.close();
    return ok ? 0 : 1;
}
