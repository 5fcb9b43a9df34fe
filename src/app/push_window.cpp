#include "app/push_window.h"

#include <mutex>
#include <thread>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/message_box.h"
#include "app/outer_size.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "push/push_service.h"

namespace qv {
namespace {

enum Column {
    kNameColumn,
    kTypeColumn,
    kAddressColumn,
    kEventsColumn,
    kEnabledColumn,
    kResultColumn,
    kColumnCount
};
// Sends go on in the background; their results show within this time.
constexpr int kRefreshMs = 2000;
const QString kTitle = QStringLiteral("推送");

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

QString resultText(const SendRecord& record) {
    const QString time =
        QDateTime::fromMSecsSinceEpoch(record.unixMillis).toString(QStringLiteral("HH:mm:ss"));
    return time + QLatin1Char(' ') + toQString(record.text);
}

// What the address and the key field hold for each service, as its own pages name them.
struct TypeHints {
    QString address;
    QString secret;
};

TypeHints hintsFor(ChannelType type) {
    switch (type) {
        case ChannelType::weCom:
            return {QStringLiteral(
                        "群机器人 Webhook 地址：https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=…"),
                    {}};
        case ChannelType::dingTalk:
            return {
                QStringLiteral("机器人 Webhook 地址：https://oapi.dingtalk.com/robot/send?access_token=…"),
                QStringLiteral("加签密钥（SEC 开头；用关键词时不填）")};
        case ChannelType::feishu:
            return {
                QStringLiteral("自定义机器人 Webhook 地址：https://open.feishu.cn/open-apis/bot/v2/hook/…"),
                QStringLiteral("签名校验密钥（未开启时不填）")};
        case ChannelType::pushPlus:
            return {QStringLiteral("http://www.pushplus.plus/send"), QStringLiteral("PushPlus token")};
        case ChannelType::serverChan:
            return {QStringLiteral("https://sctapi.ftqq.com/SendKey.send"),
                    QStringLiteral("SendKey（地址里没有时填）")};
        case ChannelType::bark:
            return {QStringLiteral("https://api.day.app/设备key"),
                    QStringLiteral("设备 key（地址里没有时填）")};
        case ChannelType::ntfy:
            return {QStringLiteral("https://ntfy.sh/主题"), QStringLiteral("访问令牌（主题受保护时填）")};
        case ChannelType::telegram:
            return {QStringLiteral("https://api.telegram.org/bot<token>/sendMessage?chat_id=<id>"), {}};
        case ChannelType::mail:
            return {QStringLiteral("smtps://smtp.qq.com:465 或 smtp://smtp.163.com:587"), {}};
        case ChannelType::webhook:
            return {
                QStringLiteral(
                    "http:// 或 https:// 地址，可含 {标题} {内容} {网址} {关键词} {上下文} {时间} {序号}"),
                {}};
    }
    return {};
}

QStringList splitRecipients(const QString& text) {
    QStringList out;
    for (const QString& part :
         text.split(QRegularExpression(QStringLiteral("[|,;，；\\s]+")), Qt::SkipEmptyParts)) {
        out << part;
    }
    return out;
}

}  // namespace

// A test send on its own thread; its result is handed over under our lock.
struct PushWindow::TestSend {
    std::thread thread;
    std::mutex mutex;
    std::optional<SendRecord> result;
};

PushWindow::PushWindow(PushService& service, std::filesystem::path appDir, QWidget* parent)
    : QWidget(parent, Qt::Window), m_service(service), m_book(std::move(appDir)) {
    setObjectName(QStringLiteral("窗口_推送"));
    setWindowTitle(kTitle);
    setFont(programFont());
    setOuterSize(this, {860, 620});

    m_table = new QTableWidget(0, kColumnCount, this);
    m_table->setObjectName(QStringLiteral("表格_推送通道"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型"),
                                        QStringLiteral("地址"), QStringLiteral("事件"),
                                        QStringLiteral("启用"), QStringLiteral("最近结果")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    for (const int column : {kNameColumn, kTypeColumn, kEventsColumn, kEnabledColumn}) {
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    m_table->horizontalHeader()->setSectionResizeMode(kAddressColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kResultColumn, QHeaderView::Stretch);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &PushWindow::selectionChanged);

    m_fileState = new QLabel(this);
    m_fileState->setObjectName(QStringLiteral("标签_文件"));
    m_fileState->setWordWrap(true);
    m_fileState->hide();

    const auto lineEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    const auto checkBox = [this](const QString& name, const QString& text) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        return box;
    };
    m_name = lineEdit(QStringLiteral("编辑框_名称"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("组合框_类型"));
    for (const ChannelType type : allChannelTypes()) {
        m_type->addItem(toQString(channelTypeName(type)), static_cast<int>(type));
    }
    m_address = lineEdit(QStringLiteral("编辑框_地址"));
    connect(m_address, &QLineEdit::textEdited, this, [this] { m_addressEdited = true; });
    m_secret = lineEdit(QStringLiteral("编辑框_密钥"));
    m_showSecrets = checkBox(QStringLiteral("选择框_显示密钥"), QStringLiteral("显示密钥"));
    connect(m_showSecrets, &QCheckBox::toggled, this, &PushWindow::applySecretVisibility);
    m_enabled = checkBox(QStringLiteral("选择框_启用"), QStringLiteral("启用"));
    m_onHit = checkBox(QStringLiteral("选择框_命中"), QStringLiteral("命中"));
    m_onFailing = checkBox(QStringLiteral("选择框_连续失败"), QStringLiteral("连续失败"));
    m_onRecovered = checkBox(QStringLiteral("选择框_恢复正常"), QStringLiteral("恢复正常"));
    m_user = lineEdit(QStringLiteral("编辑框_用户"));
    m_password = lineEdit(QStringLiteral("编辑框_密码"));
    m_password->setPlaceholderText(QStringLiteral("邮箱的授权码"));
    m_sender = lineEdit(QStringLiteral("编辑框_发件人"));
    m_sender->setPlaceholderText(QStringLiteral("不填时同用户"));
    m_recipients = lineEdit(QStringLiteral("编辑框_收件人"));
    m_recipients->setPlaceholderText(QStringLiteral("多个收件人以 | 分隔"));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("组合框_方法"));
    m_method->addItems({QStringLiteral("POST"), QStringLiteral("GET")});
    m_body = lineEdit(QStringLiteral("编辑框_正文"));
    m_body->setPlaceholderText(
        QStringLiteral("不填时发送 JSON：title、content、url、keywords、context、time、serial"));
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        showFieldsOf(static_cast<ChannelType>(m_type->currentData().toInt()));
        applySecretVisibility();
    });

    auto* events = new QHBoxLayout();
    events->addWidget(m_onHit);
    events->addWidget(m_onFailing);
    events->addWidget(m_onRecovered);
    events->addStretch(1);
    m_secretRow = new QHBoxLayout();
    m_secretRow->addWidget(m_secret, 1);
    m_secretRow->addWidget(m_showSecrets);

    m_form = new QFormLayout();
    m_form->setLabelAlignment(Qt::AlignRight);
    m_form->addRow(QStringLiteral("名称："), m_name);
    m_form->addRow(QStringLiteral("类型："), m_type);
    m_form->addRow(QStringLiteral("地址："), m_address);
    m_form->addRow(QStringLiteral("密钥："), m_secretRow);
    m_form->addRow(QStringLiteral("用户："), m_user);
    m_form->addRow(QStringLiteral("密码："), m_password);
    m_form->addRow(QStringLiteral("发件人："), m_sender);
    m_form->addRow(QStringLiteral("收件人："), m_recipients);
    m_form->addRow(QStringLiteral("方法："), m_method);
    m_form->addRow(QStringLiteral("正文："), m_body);
    m_form->addRow(QStringLiteral("推送："), events);
    m_form->addRow(QString(), m_enabled);

    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        return b;
    };
    QPushButton* add = button(QStringLiteral("按钮_增加"), QStringLiteral("增加"));
    QPushButton* save = button(QStringLiteral("按钮_保存"), QStringLiteral("保存"));
    m_deleteButton = button(QStringLiteral("按钮_删除"), QStringLiteral("删除"));
    m_testButton = button(QStringLiteral("按钮_发送测试"), QStringLiteral("发送测试"));
    QPushButton* close = button(QStringLiteral("按钮_关闭"), QStringLiteral("关闭"));
    connect(add, &QPushButton::clicked, this, &PushWindow::newChannel);
    connect(save, &QPushButton::clicked, this, &PushWindow::saveChannel);
    connect(m_deleteButton, &QPushButton::clicked, this, &PushWindow::deleteChannel);
    connect(m_testButton, &QPushButton::clicked, this, &PushWindow::sendTest);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("标签_测试结果"));
    m_testResult->setWordWrap(true);
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(add);
    buttons->addWidget(save);
    buttons->addWidget(m_deleteButton);
    buttons->addWidget(m_testButton);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addWidget(m_table, 1);
    page->addWidget(m_fileState);
    page->addLayout(m_form);
    page->addWidget(m_testResult);
    page->addLayout(buttons);

    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &PushWindow::refreshResults);
    m_refresh->start();

    reload();
}

PushWindow::~PushWindow() {
    // A test send ends within its request's time limit; the call it posted is dropped with us.
    if (m_test && m_test->thread.joinable()) m_test->thread.join();
}

void PushWindow::reload() {
    const std::error_code error = m_book.reload();
    m_fileState->setVisible(static_cast<bool>(error));
    if (error)
        m_fileState->setText(QStringLiteral("推送.ini 无法读取：") + QString::fromStdString(error.message()));
    fillTable();
    newChannel();
}

void PushWindow::fillTable() {
    const QSignalBlocker quiet(m_table);
    m_table->setRowCount(0);
    for (const PushChannel& channel : m_book.channels()) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, kNameColumn, cell(toQString(channel.name)));
        m_table->setItem(row, kTypeColumn, cell(toQString(channelTypeName(channel.type))));
        m_table->setItem(row, kAddressColumn, cell(toQString(maskedAddress(channel))));
        m_table->setItem(row, kEventsColumn, cell(toQString(eventSetText(channel.events))));
        m_table->setItem(row, kEnabledColumn,
                         cell(channel.enabled ? QStringLiteral("是") : QStringLiteral("否")));
        m_table->setItem(row, kResultColumn, cell(QString()));
    }
    refreshResults();
}

void PushWindow::refreshResults() {
    const std::vector<PushChannel>& channels = m_book.channels();
    for (int row = 0; row < m_table->rowCount() && row < static_cast<int>(channels.size()); ++row) {
        const std::optional<SendRecord> last =
            m_service.lastResult(channels[static_cast<std::size_t>(row)].name);
        QTableWidgetItem* item = m_table->item(row, kResultColumn);
        const QString text = last ? resultText(*last) : QString();
        if (item->text() == text) continue;
        item->setText(text);
        item->setToolTip(text);
        item->setForeground(last && !last->sent ? QColor(Qt::red) : palette().color(QPalette::Text));
    }
}

void PushWindow::selectionChanged() {
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty()) return;
    const auto row = static_cast<std::size_t>(selected.front()->row());
    if (row >= m_book.channels().size()) return;
    m_editing = m_book.channels()[row].name;
    showChannel(m_book.channels()[row]);
}

void PushWindow::newChannel() {
    {
        const QSignalBlocker quiet(m_table);
        m_table->clearSelection();
    }
    m_editing.reset();
    showChannel(PushChannel{});
    m_name->setFocus();
}

void PushWindow::showChannel(const PushChannel& channel) {
    m_name->setText(toQString(channel.name));
    {
        const QSignalBlocker quiet(m_type);
        m_type->setCurrentIndex(m_type->findData(static_cast<int>(channel.type)));
    }
    m_savedAddress = channel.address;
    m_savedType = channel.type;
    m_addressEdited = false;
    m_secret->setText(toQString(channel.secret));
    m_enabled->setChecked(channel.enabled);
    m_onHit->setChecked(channel.events.hit);
    m_onFailing->setChecked(channel.events.failing);
    m_onRecovered->setChecked(channel.events.recovered);
    m_user->setText(toQString(channel.user));
    m_password->setText(toQString(channel.password));
    m_sender->setText(toQString(channel.sender));
    QStringList recipients;
    for (const std::string& recipient : channel.recipients) recipients << toQString(recipient);
    m_recipients->setText(recipients.join(QLatin1Char('|')));
    m_method->setCurrentIndex(channel.useGet ? 1 : 0);
    m_body->setText(toQString(channel.bodyTemplate));
    m_deleteButton->setEnabled(m_editing.has_value());
    showFieldsOf(channel.type);
    applySecretVisibility();
}

void PushWindow::showFieldsOf(ChannelType type) {
    const bool mail = type == ChannelType::mail;
    const bool hook = type == ChannelType::webhook;
    m_form->setRowVisible(m_secretRow, !mail && !hook);
    for (QWidget* field : {static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password),
                           static_cast<QWidget*>(m_sender), static_cast<QWidget*>(m_recipients)}) {
        m_form->setRowVisible(field, mail);
    }
    m_form->setRowVisible(m_method, hook);
    m_form->setRowVisible(m_body, hook);
    const TypeHints hints = hintsFor(type);
    m_address->setPlaceholderText(hints.address);
    m_secret->setPlaceholderText(hints.secret.isEmpty() ? QStringLiteral("不需要") : hints.secret);
}

// Keys stay hidden unless asked for: the key fields as dots, and a saved address with its key as
// "***", read-only until shown (an edit of the masked text would save the stars).
void PushWindow::applySecretVisibility() {
    const bool show = m_showSecrets->isChecked();
    const QLineEdit::EchoMode echo = show ? QLineEdit::Normal : QLineEdit::Password;
    m_secret->setEchoMode(echo);
    m_password->setEchoMode(echo);
    if (m_addressEdited) return;
    // Masked where the saved type keeps its key, and where the type now chosen would.
    PushChannel saved;
    saved.type = m_savedType;
    saved.address = m_savedAddress;
    saved.address = maskedAddress(saved);
    saved.type = static_cast<ChannelType>(m_type->currentData().toInt());
    const std::string masked = maskedAddress(saved);
    const bool hide = !show && masked != m_savedAddress;
    m_address->setText(toQString(hide ? masked : m_savedAddress));
    m_address->setReadOnly(hide);
    m_address->setToolTip(hide ? QStringLiteral("勾选“显示密钥”后可修改") : QString());
}

PushChannel PushWindow::channelInForm() const {
    PushChannel channel;
    channel.name = toGbk(m_name->text().trimmed());
    channel.type = static_cast<ChannelType>(m_type->currentData().toInt());
    channel.address = m_addressEdited ? toGbk(m_address->text().trimmed()) : m_savedAddress;
    channel.secret = toGbk(m_secret->text().trimmed());
    channel.enabled = m_enabled->isChecked();
    channel.events = EventSet{m_onHit->isChecked(), m_onFailing->isChecked(), m_onRecovered->isChecked()};
    if (channel.type == ChannelType::mail) {
        channel.user = toGbk(m_user->text().trimmed());
        channel.password = toGbk(m_password->text());
        channel.sender = toGbk(m_sender->text().trimmed());
        for (const QString& recipient : splitRecipients(m_recipients->text())) {
            channel.recipients.push_back(toGbk(recipient));
        }
    }
    if (channel.type == ChannelType::webhook) {
        channel.useGet = m_method->currentIndex() == 1;
        channel.bodyTemplate = toGbk(m_body->text());
    }
    return channel;
}

void PushWindow::saveChannel() {
    const PushChannel channel = channelInForm();
    const std::error_code error = m_editing ? m_book.edit(*m_editing, channel) : m_book.add(channel);
    if (error) {
        MessageBox::error(kTitle, QStringLiteral("推送通道未保存：") + fromUtf8(error.message()));
        return;
    }
    m_service.setChannels(m_book.channels());
    const std::string name = channel.name;
    fillTable();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_book.channels()[static_cast<std::size_t>(row)].name == name) m_table->selectRow(row);
    }
}

void PushWindow::deleteChannel() {
    if (!m_editing) return;
    const QString name = toQString(*m_editing);
    if (!MessageBox::confirm(kTitle, QStringLiteral("删除推送通道“%1”？").arg(name))) return;
    const std::error_code error = m_book.remove(*m_editing);
    if (error) {
        MessageBox::error(kTitle, QStringLiteral("推送通道未删除：") + fromUtf8(error.message()));
        return;
    }
    m_service.setChannels(m_book.channels());
    fillTable();
    newChannel();
}

bool PushWindow::isTesting() const { return m_test != nullptr; }

void PushWindow::sendTest() {
    if (m_test) return;
    const PushChannel channel = channelInForm();
    m_testResult->setStyleSheet(QString());
    m_testResult->setText(QStringLiteral("发送测试中…"));
    m_testButton->setEnabled(false);
    m_test = std::make_unique<TestSend>();
    TestSend* test = m_test.get();
    test->thread = std::thread([this, test, channel] {
        SendRecord record = m_service.sendTest(channel);
        {
            std::lock_guard lock(test->mutex);
            test->result = std::move(record);
        }
        // The window joins this thread before it goes, so the call finds the window alive.
        QMetaObject::invokeMethod(this, "takeTestResult", Qt::QueuedConnection);
    });
}

void PushWindow::takeTestResult() {
    if (!m_test) return;
    std::optional<SendRecord> result;
    {
        std::lock_guard lock(m_test->mutex);
        result = std::move(m_test->result);
    }
    if (!result) return;
    finishTest();
    m_testResult->setText(QStringLiteral("发送测试：") + toQString(result->text));
    m_testResult->setStyleSheet(result->sent ? QStringLiteral("color: #1a7f37;")
                                             : QStringLiteral("color: #c00;"));
    refreshResults();
    emit testShown();
}

void PushWindow::finishTest() {
    if (m_test->thread.joinable()) m_test->thread.join();
    m_test.reset();
    m_testButton->setEnabled(true);
}

}  // namespace qv
