// Runs the built program the way a user does: alone in its folder, then ended by the session.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"

class QuorvexaBinaryTest : public QObject {
    Q_OBJECT

private slots:
    void endingSignalsSaveTheSettings_data();
    void endingSignalsSaveTheSettings();
};

void QuorvexaBinaryTest::endingSignalsSaveTheSettings_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("ignoredSignal");  // sent first; 0 for none
    QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
    QTest::newRow("SIGINT") << int(SIGINT) << 0;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
    // Pending signals are delivered lowest number first: SIGPIPE would end the program before
    // SIGTERM is seen, were it not ignored.
    QTest::newRow("SIGPIPE is ignored, then SIGTERM") << int(SIGTERM) << int(SIGPIPE);
}

void QuorvexaBinaryTest::endingSignalsSaveTheSettings() {
    QFETCH(int, signalNumber);
    QFETCH(int, ignoredSignal);
    QTemporaryDir appDir;
    const QString program = appDir.filePath(QStringLiteral("quorvexa"));
    QVERIFY(QFile::copy(QString::fromUtf8(QV_QUORVEXA_BIN), program));

    // A task section beyond the table's must be gone after the save.
    qv::test::writeSettingsFile(
        appDir.path(), QStringLiteral("[set]\nsleep=7\n[监控-1]\n启用=真\n链接=http://a.example/\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::rootPath());  // the program finds its folder by itself
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    // It has set itself up once its folders stand.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(appDir.filePath(QStringLiteral("cookie"))).isDir(), 20000);
    QTest::qWait(300);
    QVERIFY(QFileInfo(appDir.filePath(QStringLiteral("网页/含关键词"))).isDir());

    // Make the saved file differ from what was loaded, so a save is visible.
    qv::test::writeSettingsFile(appDir.path(), QStringLiteral("[set]\nsleep=old\n[监控-5]\n链接=stale\n"));
    if (ignoredSignal != 0) ::kill(static_cast<pid_t>(process.processId()), ignoredSignal);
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
