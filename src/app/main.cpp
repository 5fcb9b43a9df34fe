#include <csignal>

#include <QApplication>
#include <QDir>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "app/qt_translations.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"

int main(int argc, char* argv[]) {
    // A peer that closes a connection while we write to it (a TLS write, say) is a failed fetch,
    // not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setFont(qv::programFont());
    qv::installQtTranslations();
    // Every file the program uses lies beside the executable, found by relative names too.
    const QString appDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(appDir);

    // Two programs in one folder would overwrite each other's tasks.
    qv::SingleInstance instance(appDir);
    switch (instance.claim()) {
        case qv::SingleInstance::Outcome::first:
            break;
        case qv::SingleInstance::Outcome::activated:
            return 0;
        case qv::SingleInstance::Outcome::running:
            qv::MessageBox::error(QStringLiteral("提示"), QStringLiteral("程序已经在这个文件夹中运行。"));
            return 0;
    }

    qv::TerminationSignals terminationSignals;
    qv::MainWindow window(qv::toPath(appDir));
    // Information windows have no owner; the program ends with its main window, not its last one.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &qv::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&terminationSignals, &qv::TerminationSignals::terminationRequested, &window,
                     [&window] { window.quit(); });
    QObject::connect(&instance, &qv::SingleInstance::activationRequested, &window,
                     &qv::MainWindow::showWindow);
    window.show();
    return QApplication::exec();
}
