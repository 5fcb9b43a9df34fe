// Runs the built program the way a user does: alone in its folder, then ended by the session.
#include <csignal>
#include <filesystem>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/qt_text.h"
#include "app_test_support.h"
#include "tasks/settings.h"

namespace {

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

}  // namespace

class QuorvexaBinaryTest : public QObject {
    Q_OBJECT

private slots:
    void endingSignalsSaveTheSettings_data();
    void endingSignalsSaveTheSettings();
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
    const QString program = appDir.filePath(QStringLiteral("quorvexa"));
    QVERIFY(QFile::copy(QString::fromUtf8(QV_QUORVEXA_BIN), program));

    // A task section beyond the table's must be gone after the save.
    qv::test::writeSettingsFile(
        appDir.path(), QStringLiteral("[set]\nsleep=7\n[监控-1]\n启用=真\n链接=http://a.example/\n"));
    FileReadWatch settingsRead(qv::settingsFilePath(qv::toPath(appDir.path())));
    QVERIFY(settingsRead.isWatching());
    QProcess process;
    // A sanitizer's report from the program shows in this test's log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::rootPath());  // the program finds its folder by itself
    process.start(program, {});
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

QTEST_GUILESS_MAIN(QuorvexaBinaryTest)
#include "quorvexa_binary_test.moc"
