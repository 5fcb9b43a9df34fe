// The 推送 window as the user meets it, against a loopback 企业微信 bot and the real push service:
// a channel is added, saved to 推送.ini (owner-only) and shown with its key masked; 发送测试 reaches
// the bot and shows 成功, or the service's code and what it means; a change and a delete go to the
// file and to the service.
#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include "app/message_box.h"
#include "app/push_window.h"
#include "app/qt_text.h"
#include "push/push_service.h"
#include "push/push_settings.h"
#include "push_testkit.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

using namespace qv;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString u(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

class PushWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_dir = std::make_unique<test::TempDir>();
        test::BotOptions options;
        options.type = ChannelType::weCom;
        m_bot = std::make_unique<test::ServiceBot>(options);
        m_service =
            std::make_unique<PushService>(curlPushTransport(), systemPushClock(), PushService::Sinks{});
        m_window = std::make_unique<PushWindow>(*m_service, m_dir->path());
        m_window->show();
    }
    void cleanup() {
        m_window.reset();
        m_service.reset();
        m_bot.reset();
        m_dir.reset();
    }

    void aNewChannelIsSavedWithItsKeyHidden();
    void aTestSendShowsSuccessOrTheServicesWords();
    void aChangeAndADeleteReachTheFileAndTheService();
    void aTakenNameIsRefusedWithABox();

private:
    template <typename T>
    T* child(const char* name) const {
        T* found = m_window->findChild<T*>(u(name));
        if (found == nullptr) qFatal("no widget %s", name);
        return found;
    }
    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    QTableWidget* table() const { return child<QTableWidget>("表格_推送通道"); }

    // Types a 企业微信 channel for the bot into the form and saves it.
    void addBotChannel(const char* name) {
        click("按钮_增加");
        child<QLineEdit>("编辑框_名称")->setText(u(name));
        QComboBox* type = child<QComboBox>("组合框_类型");
        type->setCurrentIndex(type->findText(u("企业微信")));
        // Typed, as a paste is: the form takes an address only once the user edits it.
        QTest::keyClicks(child<QLineEdit>("编辑框_地址"), u(m_bot->address()));
        click("按钮_保存");
    }
    QString testResult() const { return child<QLabel>("标签_测试结果")->text(); }
    void sendTestAndWait() {
        QSignalSpy shown(m_window.get(), &PushWindow::testShown);
        click("按钮_发送测试");
        QVERIFY(!child<QPushButton>("按钮_发送测试")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    }

    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<test::ServiceBot> m_bot;
    std::unique_ptr<PushService> m_service;
    std::unique_ptr<PushWindow> m_window;
};

void PushWindowTest::aNewChannelIsSavedWithItsKeyHidden() {
    addBotChannel("群");
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(table()->item(0, 0)->text(), u("群"));
    QCOMPARE(table()->item(0, 1)->text(), u("企业微信"));
    QVERIFY(table()->item(0, 2)->text().endsWith(u("key=***")));

    const std::filesystem::path file = m_dir->path() / pushSettingsFileName();
    struct stat status {};
    QCOMPARE(::stat(file.c_str(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
    const PushSettingsReading reading = loadPushChannels(m_dir->path());
    QCOMPARE(reading.channels.size(), std::size_t{1});
    QCOMPARE(u(gbkToUtf8(reading.channels[0].address)), u(m_bot->address()));
    QCOMPARE(m_service->channels().size(), std::size_t{1});

    // The saved channel shows its address masked and fixed, the key fields as dots, until asked.
    QLineEdit* address = child<QLineEdit>("编辑框_地址");
    QVERIFY(address->text().endsWith(u("key=***")));
    QVERIFY(address->isReadOnly());
    QCOMPARE(child<QLineEdit>("编辑框_密钥")->echoMode(), QLineEdit::Password);
    // Choosing a type whose addresses hold no key does not uncover this one.
    QComboBox* type = child<QComboBox>("组合框_类型");
    type->setCurrentIndex(type->findText(u("邮件")));
    QVERIFY(address->text().endsWith(u("key=***")));
    type->setCurrentIndex(type->findText(u("企业微信")));
    child<QCheckBox>("选择框_显示密钥")->setChecked(true);
    QCOMPARE(address->text(), u(m_bot->address()));
    QVERIFY(!address->isReadOnly());
    QCOMPARE(child<QLineEdit>("编辑框_密钥")->echoMode(), QLineEdit::Normal);
}

void PushWindowTest::aTestSendShowsSuccessOrTheServicesWords() {
    addBotChannel("群");
    sendTestAndWait();
    QCOMPARE(testResult(), u("发送测试：成功"));
    QCOMPARE(m_bot->messages().size(), std::size_t{1});
    QCOMPARE(u(m_bot->messages()[0].title), u("推送测试"));
    QVERIFY(table()->item(0, 5)->text().endsWith(u("成功")));

    test::HttpAnswer badKey;
    badKey.body = R"({"errcode":93000,"errmsg":"invalid webhook url"})";
    m_bot->answerNext(badKey);
    sendTestAndWait();
    QCOMPARE(testResult(),
             u("发送测试：93000 Webhook 地址无效（key 不对或机器人已删除）（invalid webhook url）"));
    QVERIFY(table()->item(0, 5)->text().endsWith(u("（invalid webhook url）")));
    QVERIFY(child<QPushButton>("按钮_发送测试")->isEnabled());
}

void PushWindowTest::aChangeAndADeleteReachTheFileAndTheService() {
    addBotChannel("群");
    addBotChannel("备用");
    QCOMPARE(table()->rowCount(), 2);

    table()->selectRow(0);
    QCOMPARE(child<QLineEdit>("编辑框_名称")->text(), u("群"));
    child<QCheckBox>("选择框_连续失败")->setChecked(true);
    child<QCheckBox>("选择框_启用")->setChecked(false);
    click("按钮_保存");
    QCOMPARE(table()->item(0, 3)->text(), u("命中|连续失败"));
    QCOMPARE(table()->item(0, 4)->text(), u("否"));
    PushSettingsReading reading = loadPushChannels(m_dir->path());
    QCOMPARE(reading.channels.size(), std::size_t{2});
    QVERIFY(reading.channels[0].events.failing);
    QVERIFY(!reading.channels[0].enabled);
    // The address was never shown, and is saved as it was.
    QCOMPARE(u(gbkToUtf8(reading.channels[0].address)), u(m_bot->address()));

    table()->selectRow(1);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    click("按钮_删除");
    QVERIFY(MessageBox::lastShown().text.contains(u("备用")));
    QCOMPARE(table()->rowCount(), 1);
    reading = loadPushChannels(m_dir->path());
    QCOMPARE(reading.channels.size(), std::size_t{1});
    QCOMPARE(m_service->channels().size(), std::size_t{1});
    QCOMPARE(u(gbkToUtf8(m_service->channels()[0].name)), u("群"));
}

void PushWindowTest::aTakenNameIsRefusedWithABox() {
    addBotChannel("群");
    MessageBox::setNextAnswer(QMessageBox::Ok);
    addBotChannel("群");
    QVERIFY(MessageBox::lastShown().text.contains(u("已有同名的推送通道")));
    QCOMPARE(table()->rowCount(), 1);
}

QTEST_MAIN(PushWindowTest)
#include "push_window_test.moc"
