#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "push/push_channel.h"
#include "push/push_settings.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qv {

class PushService;

// 推送: the push channels of 推送.ini, each with its last result; a form below the list adds a
// channel or changes the selected one, and every change is saved at once and handed to the push
// service. Keys, tokens and passwords stay hidden unless 显示密钥 is ticked. 发送测试 sends a test
// message through the channel in the form (saved or not) off the UI thread and shows 成功 or the
// service's code and what it means. The service must outlive the window.
class PushWindow final : public QWidget {
    Q_OBJECT

public:
    PushWindow(PushService& service, std::filesystem::path appDir, QWidget* parent = nullptr);
    ~PushWindow() override;

    // Reads 推送.ini again and shows it.
    void reload();

    // The buttons.
    void newChannel();
    void saveChannel();
    void deleteChannel();
    void sendTest();
    bool isTesting() const;

signals:
    // A test send's result is on show.
    void testShown();

private:
    struct TestSend;

    // UI thread: shows the result the test send left, if any.
    Q_INVOKABLE void takeTestResult();

    void fillTable();
    void refreshResults();
    void selectionChanged();
    void showChannel(const PushChannel& channel);
    void showFieldsOf(ChannelType type);
    void applySecretVisibility();
    PushChannel channelInForm() const;
    void finishTest();

    PushService& m_service;
    PushChannelBook m_book;
    // The channel the form edits; empty for a new one.
    std::optional<std::string> m_editing;
    // The address as saved: the form shows it masked and takes it back unless it is edited.
    std::string m_savedAddress;
    ChannelType m_savedType = ChannelType::weCom;
    bool m_addressEdited = false;
    std::unique_ptr<TestSend> m_test;

    QTableWidget* m_table = nullptr;
    QLabel* m_fileState = nullptr;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_secret = nullptr;
    QHBoxLayout* m_secretRow = nullptr;  // the key and 显示密钥
    QCheckBox* m_showSecrets = nullptr;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_onHit = nullptr;
    QCheckBox* m_onFailing = nullptr;
    QCheckBox* m_onRecovered = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_sender = nullptr;
    QLineEdit* m_recipients = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_body = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_testResult = nullptr;
    QTimer* m_refresh = nullptr;
};

}  // namespace qv
