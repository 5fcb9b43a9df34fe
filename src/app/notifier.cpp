#include "app/notifier.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "app/qt_text.h"
#include "monitor/monitor_host.h"

namespace qv {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Quorvexa");
// Left to the service (its own default time on screen).
constexpr int kServiceTimeout = -1;
constexpr std::size_t kPagesKept = 200;

QString taskLine(int serial, const std::string& url) {
    return QStringLiteral("序号 %1：%2").arg(QString::number(serial), toQString(url));
}

QUrl pageUrl(const std::string& url) { return QUrl(toQString(url), QUrl::TolerantMode); }

}  // namespace

Notice hitNotice(const TaskHit& hit) {
    return {QStringLiteral("出现关键词"),
            taskLine(hit.serial, hit.url) + QStringLiteral("\n关键词：") + toQString(hit.found),
            pageUrl(hit.url)};
}

Notice alertNotice(const TaskAlert& alert) {
    QString body = taskLine(alert.serial, alert.url) + QLatin1Char('\n') + toQString(alert.status);
    if (!alert.cause.empty()) body += QLatin1Char('\n') + toQString(alert.cause);
    const bool failing = alert.kind == TaskAlert::Kind::failing;
    return {failing ? QStringLiteral("检测连续失败") : QStringLiteral("恢复正常"), body, pageUrl(alert.url)};
}

DBusNotifier::DBusNotifier(Fallback fallback, UrlOpener opener, QObject* parent)
    : Notifier(parent), m_fallback(std::move(fallback)), m_opener(std::move(opener)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        if (!reply.isError()) m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
}

void DBusNotifier::notify(const Notice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (m_fallback) m_fallback(notice);
        return;
    }
    QStringList actions;
    if (notice.page.isValid()) {
        // "default" is a click on the notification itself, where the service offers that.
        actions << QStringLiteral("default") << QStringLiteral("打开网页") << QStringLiteral("open")
                << QStringLiteral("打开网页");
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << kAppName << uint(0) << QString() << notice.summary
         << (m_bodyMarkup ? notice.body.toHtmlEscaped() : notice.body) << actions << QVariantMap()
         << kServiceTimeout;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* pending) {
                const QDBusPendingReply<uint> reply = *pending;
                pending->deleteLater();
                if (reply.isError()) {
                    // No notification service on the bus: the tray shows it instead.
                    if (m_fallback) m_fallback(notice);
                    return;
                }
                if (!notice.page.isValid()) return;
                m_pages[reply.value()] = notice.page;
                // A service that never says a notification closed cannot make the list grow for ever.
                if (m_pages.size() > kPagesKept) m_pages.erase(m_pages.begin());
            });
}

void DBusNotifier::actionInvoked(uint id, const QString& key) {
    const auto page = m_pages.find(id);
    if (page == m_pages.end()) return;
    if (key != QStringLiteral("default") && key != QStringLiteral("open")) return;
    if (m_opener) m_opener(page->second);
}

void DBusNotifier::notificationClosed(uint id, uint /*reason*/) { m_pages.erase(id); }

}  // namespace qv
