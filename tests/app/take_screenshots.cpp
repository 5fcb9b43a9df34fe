// Shows the main window and each information window in a temporary program folder and saves a
// picture of each into the folder given as the first argument. Run it under Xvfb (docs/screenshots.sh).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/main_window.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/qt_translations.h"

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

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(qv::programFont());
    qv::installQtTranslations();
    if (argc < 2) return 2;
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir appDir;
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
    };
    for (const auto& info : windows) {
        (window.*info.open)();
        QWidget* shown = topLevelTitled(info.title);
        if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) return 1;
        ok = save(shown, out + QLatin1Char('/') + info.file) && ok;
        // The guide's second figure, on its own page.
        if (auto* tabs = shown->findChild<QTabWidget*>(QStringLiteral("选择夹1"))) {
            tabs->setCurrentIndex(1);
            ok = save(shown, out + QStringLiteral("/cookie-guide-window-figure2.png")) && ok;
        }
        shown->close();
    }
    window.close();
    return ok ? 0 : 1;
}
