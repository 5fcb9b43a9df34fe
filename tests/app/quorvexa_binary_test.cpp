// Runs the built program the way a user does: alone in its folder, then ended by the session.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/qt_text.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "tasks/settings.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Tells when a process has read a file to its end and closed it again (inotify's IN_CLOSE_NOWRITE).
class FileReadWatch {
public:
    explicit FileReadWatch(const std::filesystem::path& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1 : ::inotify_add_watch(m_fd, path.c_str(), IN_CLOSE_NOWRITE)) {}
    ~FileReadWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileReadWatch(const FileReadWatch&) = delete;
    FileReadWatch& operator=(const FileReadWatch&) = delete;

    bool isWatching() const { return m_watch >= 0; }
    // True once a read-only open of the file has been closed since the watch began.
    bool wasRead() {
        alignas(inotify_event) char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) m_read = true;
        return m_read;
    }

private:
    int m_fd;
    int m_watch;
    bool m_read = false;
};

// A copy of the program alone in `appDir`, started the way a user starts it.
std::unique_ptr<QProcess> startProgram(const QTemporaryDir& appDir) {
    const QString program = appDir.filePath(QStringLiteral("quorvexa"));
    if (!QFileInfo::exists(program)) QFile::copy(QString::fromUtf8(QV_QUORVEXA_BIN), program);
    auto process = std::make_unique<QProcess>();
    // A sanitizer's report from the program shows in this test's log.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(QDir::rootPath());  // the program finds its folder by itself
    process->start(program, {});
    return process;
}

// The process id written in the folder's lock, 0 when there is none.
qint64 lockHolder(const QTemporaryDir& appDir) {
    QFile lock(appDir.filePath(QStringLiteral(".quorvexa.lock")));
    if (!lock.open(QIODevice::ReadOnly)) return 0;
    return lock.readLine().trimmed().toLongLong();
}

constexpr const char* kEditChild = "--edit-then-wait";

// The child of the kill test: the real window over `appDir`, one edit as a user makes it, then the
// event loop until it is killed.
int runEditChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    qv::MainWindow window(qv::toPath(QString::fromLocal8Bit(argv[2])));
    window.show();
    QAbstractItemModel* model = window.taskView()->model();
    model->setData(model->index(0, qv::kUrl), u("http://edited.example/"), Qt::EditRole);
    std::puts("edited");
    std::fflush(stdout);
    return QApplication::exec();
}

}  // namespace

class QuorvexaBinaryTest : public QObject {
    Q_OBJECT

private slots:
    void endingSignalsSaveTheSettings_data();
    void endingSignalsSaveTheSettings();
    void aSecondStartShowsTheFirstAndEnds();
    void aFolderInTheFilesPlaceDoesNotStopTheStart();
    void aKillAfterAnEditLosesAtMostTheLastSecond();

private:
    void expectASecondStartToEnd(const QTemporaryDir& appDir, const QProcess& program);
};

void QuorvexaBinaryTest::endingSignalsSaveTheSettings_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void QuorvexaBinaryTest::endingSignalsSaveTheSettings() {
    QFETCH(int, signalNumber);
    QTemporaryDir appDir;
    // A task section beyond the table's must be gone after the save.
    qv::test::writeSettingsFile(
        appDir.path(), QStringLiteral("[set]\nsleep=7\n[监控-1]\n启用=真\n链接=http://a.example/\n"));
    FileReadWatch settingsRead(qv::settingsFilePath(qv::toPath(appDir.path())));
    QVERIFY(settingsRead.isWatching());
    const auto running = startProgram(appDir);
    QProcess& process = *running;
    QVERIFY(process.waitForStarted());
    // It has set itself up once it has read the settings, which comes after making its folders.
    QTRY_VERIFY_WITH_TIMEOUT(settingsRead.wasRead(), 20000);
    QVERIFY(QFileInfo(appDir.filePath(QStringLiteral("cookie"))).isDir());
    QVERIFY(QFileInfo(appDir.filePath(QStringLiteral("网页/含关键词"))).isDir());

    // Make the saved file differ from what was loaded, so a save is visible.
    qv::test::writeSettingsFile(appDir.path(), QStringLiteral("[set]\nsleep=old\n[监控-5]\n链接=stale\n"));
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString saved = qv::test::readSettingsFile(appDir.path());
    QVERIFY2(saved.contains(QStringLiteral("sleep=7")), qPrintable(saved));
    QVERIFY(saved.contains(QStringLiteral("[监控-1]")));
    QVERIFY(saved.contains(QStringLiteral("链接=http://a.example/")));
    QVERIFY(!saved.contains(QStringLiteral("监控-5")));
}

// Waits until `program` holds the folder's lock, then starts the program once more: that start
// must end at once, leaving `program` running with its lock.
void QuorvexaBinaryTest::expectASecondStartToEnd(const QTemporaryDir& appDir, const QProcess& program) {
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(appDir), program.processId(), 20000);
    const auto second = startProgram(appDir);
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(lockHolder(appDir), program.processId());
}

void QuorvexaBinaryTest::aSecondStartShowsTheFirstAndEnds() {
    QTemporaryDir appDir;
    qv::test::writeSettingsFile(appDir.path(), u("[监控-1]\n链接=http://a.example/\n"));
    const auto first = startProgram(appDir);
    QVERIFY(first->waitForStarted());
    expectASecondStartToEnd(appDir, *first);
    if (QTest::currentTestFailed()) return;

    // A crash leaves its lock behind; the next start takes it over and runs.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(20000));
    const auto third = startProgram(appDir);
    QVERIFY(third->waitForStarted());
    expectASecondStartToEnd(appDir, *third);
    if (QTest::currentTestFailed()) return;

    // The lock goes with the program.
    ::kill(static_cast<pid_t>(third->processId()), SIGTERM);
    QVERIFY(third->waitForFinished(20000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(appDir.filePath(QStringLiteral(".quorvexa.lock"))));
    QVERIFY(qv::test::readSettingsFile(appDir.path()).contains(u("链接=http://a.example/")));
}

// The program answers a second start while it shows why the file could not be read: it is up.
void QuorvexaBinaryTest::aFolderInTheFilesPlaceDoesNotStopTheStart() {
    QTemporaryDir appDir;
    QVERIFY(QDir(appDir.path()).mkpath(u("配置.ini/inside")));
    const auto first = startProgram(appDir);
    QVERIFY(first->waitForStarted());
    expectASecondStartToEnd(appDir, *first);
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(20000));
    QVERIFY(QFileInfo(appDir.filePath(u("配置.ini/inside"))).isDir());
}

void QuorvexaBinaryTest::aKillAfterAnEditLosesAtMostTheLastSecond() {
    QTemporaryDir appDir;
    qv::test::writeSettingsFile(appDir.path(), u("[set]\nsleep=5\n[监控-1]\n链接=http://a.example/\n"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kEditChild), appDir.path()});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("edited"));
    QElapsedTimer sinceEdit;
    sinceEdit.start();
    // A second after the edit, the program dies without a word.
    while (sinceEdit.elapsed() < 1000 && child.state() == QProcess::Running) child.waitForFinished(50);
    QCOMPARE(child.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(20000));

    const QString saved = qv::test::readSettingsFile(appDir.path());
    QVERIFY2(saved.contains(u("链接=http://edited.example/")), qPrintable(saved));
    QVERIFY(saved.contains(u("sleep=5")));
}

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], kEditChild) == 0) return runEditChild(argc, argv);
    QCoreApplication app(argc, argv);
    QuorvexaBinaryTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "quorvexa_binary_test.moc"
