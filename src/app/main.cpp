#include <QApplication>
#include <QDir>

#include "app/main_window.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/qt_translations.h"
#include "app/termination_signals.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(qv::programFont());
    qv::installQtTranslations();
    // Every file the program uses lies beside the executable, found by relative names too.
    const QString appDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(appDir);

    qv::TerminationSignals terminationSignals;
    qv::MainWindow window(qv::toPath(appDir));
    // Information windows have no owner; the program ends with its main window, not its last one.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &qv::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&terminationSignals, &qv::TerminationSignals::terminationRequested, &window,
                     [&window] { window.close(); });
    window.show();
    return QApplication::exec();
}
