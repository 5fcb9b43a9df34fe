// The settings file as the real window keeps it: saved soon after each change, in the form it was
// read, through a link, never over a file it could not read or may not write.
#include <filesystem>
#include <string>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/settings_keeper.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "support/temp_dir.h"
#include "tasks/settings.h"
#include "text/codepage.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

std::string utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : utf8ToUtf16(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

void setUrl(MainWindow& window, int taskRow, const char* url) {
    QAbstractItemModel* model = window.taskView()->model();
    QVERIFY(model->setData(model->index(taskRow - 1, kUrl), u(url), Qt::EditRole));
}

}  // namespace

class SettingsKeeperTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.emplace().isValid()); }
    void cleanup() {
        // Whatever a case made read-only goes with the folder.
        std::error_code ignored;
        fs::permissions(file(), fs::perms::owner_all, ignored);
        m_dir.reset();
    }

    void eachTextFormComesBackByteForByte_data();
    void eachTextFormComesBackByteForByte();
    void aValueGbkLacksAndAKeyOfItsOwnStayWithTheirTask();
    void aDoubledTaskBlockShowsAsTwoTasks();
    void aFolderInTheFilesPlaceIsToldAndKept();
    void changesAreSavedWithinASecond();
    void aFailedSaveIsToldOnceAndTriedAgain();
    void aLinkStaysALink();
    void staleStagedFilesGoAtStart();

private:
    QString dir() const { return m_dir->path(); }
    fs::path file() const { return settingsFilePath(toPath(dir())); }
    std::string fileBytes() const { return test::readFile(file()); }
    SettingsKeeper* keeper(MainWindow& window) const { return window.findChild<SettingsKeeper*>(); }

    std::optional<QTemporaryDir> m_dir;
};

enum class Form { gbk, utf8Marked, gbkMarked, utf16le, utf16be };

// The file as the program writes its keys, so a save without edits changes nothing; the comment
// holds a character GBK lacks (kept only by the Unicode forms), and the lines end in three ways.
std::string settingsBytes(Form form, const char* url) {
    const std::string tail =
        std::string("\r[set]\r\nsleep=5\r\nmusic=真\r\nsave=真\r\n[监控-1]\r\n启用=真\r\n链接=") + url +
        "\r\n关键词=天气|新闻\r\ncookie=假\r\n; end\n";
    const std::string bom = "\xEF\xBB\xBF";
    switch (form) {
        case Form::gbk:
            return utf8ToGbk("; note" + tail);
        case Form::utf8Marked:
            return bom + "; 😀" + tail;
        case Form::gbkMarked:
            return bom + utf8ToGbk("; note" + tail);
        case Form::utf16le:
            return utf16Bytes("; 😀" + tail, false);
        case Form::utf16be:
            return utf16Bytes("; 😀" + tail, true);
    }
    return {};
}

void SettingsKeeperTest::eachTextFormComesBackByteForByte_data() {
    QTest::addColumn<int>("form");
    QTest::newRow("GBK") << int(Form::gbk);
    QTest::newRow("UTF-8 with mark") << int(Form::utf8Marked);
    QTest::newRow("GBK behind a UTF-8 mark") << int(Form::gbkMarked);
    QTest::newRow("UTF-16 LE") << int(Form::utf16le);
    QTest::newRow("UTF-16 BE") << int(Form::utf16be);
}

void SettingsKeeperTest::eachTextFormComesBackByteForByte() {
    QFETCH(int, form);
    const std::string before = settingsBytes(Form(form), "http://a.example/");
    test::writeFile(file(), before);
    {
        auto window = test::makeWindow(dir());
        QCOMPARE(window->taskTable().rowCount(), 2);
        QCOMPARE(toQString(window->taskTable().cellText(1, kKeywords)), u("天气|新闻"));
        window->close();
    }
    QVERIFY(fileBytes() == before);

    auto window = test::makeWindow(dir());
    setUrl(*window, 1, "http://b.example/");
    window->close();
    QVERIFY(fileBytes() == settingsBytes(Form(form), "http://b.example/"));
}

// A value with characters GBK lacks is written back as it was read, and a key of a task (one this
// version reads, one it does not) goes with its task when a delete gives the task a new number.
void SettingsKeeperTest::aValueGbkLacksAndAKeyOfItsOwnStayWithTheirTask() {
    const std::string head = "\xEF\xBB\xBF[set]\r\nsleep=5\r\nmusic=真\r\nsave=真\r\n";
    const std::string first = "[监控-1]\r\n启用=假\r\n链接=http://one.example/\r\n关键词=一\r\ncookie=假\r\n";
    const std::string secondLines =
        "启用=假\r\n链接=http://two.example/\r\n关键词=한국어|中文\r\ncookie=假\r\n间隔=90\r\n备注=留着😀\r\n";
    const std::string before = head + first + "[监控-2]\r\n" + secondLines;
    test::writeFile(file(), before);
    {
        auto window = test::makeWindow(dir());
        QCOMPARE(window->taskTable().rowCount(), 3);
        window->close();
    }
    QVERIFY(fileBytes() == before);

    {
        auto window = test::makeWindow(dir());
        window->taskView()->setCurrentTaskCell(1, kUrl);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        window->deleteSelectedTasks();
        QCOMPARE(window->taskTable().rowCount(), 2);
        window->close();
    }
    QCOMPARE(QString::fromStdString(fileBytes()),
             QString::fromStdString(head + "[监控-1]\r\n" + secondLines));
}

void SettingsKeeperTest::aDoubledTaskBlockShowsAsTwoTasks() {
    test::writeSettingsFile(dir(),
                            u("[监控-1]\n链接=http://one.example/\n[监控-1]\n链接=http://two.example/\n"));
    {
        auto window = test::makeWindow(dir());
        QCOMPARE(window->taskTable().rowCount(), 3);
        QCOMPARE(toQString(window->taskTable().cellText(2, kUrl)), u("http://two.example/"));
        window->close();
    }
    const QString saved = test::readSettingsFile(dir());
    QVERIFY2(saved.contains(u("[监控-2]")) && saved.contains(u("链接=http://two.example/")),
             qPrintable(saved));
}

void SettingsKeeperTest::aFolderInTheFilesPlaceIsToldAndKept() {
    fs::create_directory(file());
    test::writeFile(file() / "inside", "x");
    const int shown = MessageBox::shownCount();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    auto window = test::makeWindow(dir());
    QCOMPARE(window->taskTable().rowCount(), 1);
    QTRY_COMPARE(MessageBox::shownCount(), shown + 1);
    const QString text = MessageBox::lastShown().text;
    QVERIFY2(text.contains(QString::fromStdString(file().string())) && text.contains(u("这是一个文件夹")),
             qPrintable(text));

    // Nothing of this run is saved, and nothing more is said about it.
    window->addTask();
    QVERIFY(!keeper(*window)->saveNow());
    window->close();
    QCOMPARE(MessageBox::shownCount(), shown + 1);
    QVERIFY(fs::is_directory(file()));
    QCOMPARE(test::readFile(file() / "inside"), std::string("x"));
}

void SettingsKeeperTest::changesAreSavedWithinASecond() {
    test::writeSettingsFile(dir(), u("[set]\nsleep=5\n[监控-1]\n链接=http://a.example/\n"));
    auto window = test::makeWindow(dir());
    QElapsedTimer sinceEdit;
    sinceEdit.start();
    setUrl(*window, 1, "http://edited.example/");
    window->findChild<QLineEdit*>(u("编辑框_sleep"))->setText(u("9"));
    QTRY_VERIFY_WITH_TIMEOUT(test::readSettingsFile(dir()).contains(u("链接=http://edited.example/")), 5000);
    // About a second: the save waits half of one, the rest is room for a loaded machine.
    QVERIFY2(sinceEdit.elapsed() < 1500, qPrintable(QString::number(sinceEdit.elapsed())));
    QVERIFY(test::readSettingsFile(dir()).contains(u("sleep=9")));

    window->addTask();
    QTRY_VERIFY_WITH_TIMEOUT(test::readSettingsFile(dir()).contains(u("[监控-2]")), 5000);
    QVERIFY(!keeper(*window)->savePending());
}

// A read-only file: told once with its cause, kept as it is, and saved again once it may be.
void SettingsKeeperTest::aFailedSaveIsToldOnceAndTriedAgain() {
    test::writeSettingsFile(dir(), u("[set]\nsleep=5\n[监控-1]\n链接=http://a.example/\n"));
    const std::string before = fileBytes();
    auto window = test::makeWindow(dir());
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
    fs::permissions(file(), readOnly);

    const int shown = MessageBox::shownCount();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    setUrl(*window, 1, "http://first.example/");
    QTRY_COMPARE(MessageBox::shownCount(), shown + 1);
    const QString text = MessageBox::lastShown().text;
    QVERIFY2(text.contains(QString::fromStdString(file().string())) && text.contains(u("文件是只读的")),
             qPrintable(text));
    setUrl(*window, 1, "http://second.example/");
    QVERIFY(!keeper(*window)->saveNow());
    QVERIFY(keeper(*window)->savePending());
    QCOMPARE(MessageBox::shownCount(), shown + 1);
    QCOMPARE(fileBytes(), before);
    QCOMPARE(fs::status(file()).permissions() & fs::perms::all, readOnly);

    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    setUrl(*window, 1, "http://third.example/");
    QTRY_VERIFY_WITH_TIMEOUT(test::readSettingsFile(dir()).contains(u("http://third.example/")), 5000);
    QCOMPARE(MessageBox::shownCount(), shown + 1);

    // A new failure after a good save is told again.
    fs::permissions(file(), readOnly);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    setUrl(*window, 1, "http://fourth.example/");
    QTRY_COMPARE(MessageBox::shownCount(), shown + 2);
    window->close();
    QCOMPARE(MessageBox::shownCount(), shown + 2);
    QVERIFY(test::readSettingsFile(dir()).contains(u("http://third.example/")));
}

void SettingsKeeperTest::aLinkStaysALink() {
    const fs::path real = toPath(dir()) / "elsewhere" / "mine.ini";
    fs::create_directory(real.parent_path());
    test::writeFile(real, utf8ToGbk("[监控-1]\n链接=http://a.example/\n"));
    fs::create_symlink(real, file());
    auto window = test::makeWindow(dir());
    setUrl(*window, 1, "http://linked.example/");
    QTRY_VERIFY_WITH_TIMEOUT(
        gbkToUtf8(test::readFile(real)).find("http://linked.example/") != std::string::npos, 5000);
    window->close();
    QVERIFY(fs::is_symlink(file()));
    QCOMPARE(fs::read_symlink(file()), real);
}

void SettingsKeeperTest::staleStagedFilesGoAtStart() {
    test::writeSettingsFile(dir(), u("[set]\nsleep=5\n"));
    const fs::path folder = toPath(dir());
    const fs::path stale[] = {folder / ".配置.ini.2841.0.tmp", folder / ".配置.ini.93.17.tmp"};
    const fs::path kept = folder / ".配置.ini.bak";
    for (const fs::path& path : stale) test::writeFile(path, "[set]\r\nsleep=half");
    test::writeFile(kept, "mine");
    auto window = test::makeWindow(dir());
    for (const fs::path& path : stale) QVERIFY2(!fs::exists(path), path.c_str());
    QVERIFY(fs::exists(kept));
    QCOMPARE(window->taskTable().rowCount(), 1);
}

QTEST_MAIN(SettingsKeeperTest)
#include "settings_keeper_test.moc"
