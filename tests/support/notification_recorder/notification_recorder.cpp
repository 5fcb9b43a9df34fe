// A notification service for tests: owns org.freedesktop.Notifications on the session bus, answers
// as a real one does, and keeps every Notify call. The test asks it on /recorder for what it got
// (one JSON object a call) and has it raise ActionInvoked as a click would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

class Notifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList received;

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Quorvexa tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification_recorder");
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        const uint id = ++m_lastId;
        const QJsonObject call{{QStringLiteral("id"), qint64(id)},
                               {QStringLiteral("app"), appName},
                               {QStringLiteral("replaces"), qint64(replacesId)},
                               {QStringLiteral("icon"), appIcon},
                               {QStringLiteral("summary"), summary},
                               {QStringLiteral("body"), body},
                               {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
                               {QStringLiteral("hints"), hints.size()},
                               {QStringLiteral("timeout"), timeout}};
        received << QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
        return id;
    }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 0;
};

class Recorder final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvexa.test.NotificationRecorder")

public:
    explicit Recorder(Notifications& notifications) : m_notifications(notifications) {}

public slots:
    QStringList Received() { return m_notifications.received; }
    void InvokeAction(uint id, const QString& key) { emit m_notifications.ActionInvoked(id, key); }

private:
    Notifications& m_notifications;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Notifications notifications;
    Recorder recorder(notifications);
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications, exported) ||
        !bus.registerObject(QStringLiteral("/recorder"), &recorder, exported) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification_recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "notification_recorder.moc"
