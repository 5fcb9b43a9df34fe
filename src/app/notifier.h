#pragma once

#include <functional>
#include <map>
#include <utility>

#include <QObject>
#include <QString>
#include <QUrl>

namespace qv {

struct TaskAlert;
struct TaskHit;

// One desktop notification: what it says, and the page its action opens (none when empty).
struct Notice {
    QString summary;
    QString body;
    QUrl page;
};

// "出现关键词" with the serial, address and keywords of a hit.
Notice hitNotice(const TaskHit& hit);
// "检测连续失败" with the status and cause, or "恢复正常".
Notice alertNotice(const TaskAlert& alert);

// Shows notices on the desktop. A seam: the window asks it and never minds how it is shown.
class Notifier : public QObject {
    Q_OBJECT

public:
    using Fallback = std::function<void(const Notice&)>;
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit Notifier(QObject* parent = nullptr) : QObject(parent) {}
    virtual void notify(const Notice& notice) = 0;
};

// The freedesktop notification service on the session bus, with an action that opens the page.
// Without such a service (or any session bus) a notice goes to `fallback` (the tray icon's
// message) instead. Nothing waits for the bus: calls and their answers go through the event loop.
class DBusNotifier final : public Notifier {
    Q_OBJECT

public:
    DBusNotifier(Fallback fallback, UrlOpener opener, QObject* parent = nullptr);
    void notify(const Notice& notice) override;
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

private slots:
    // Slots by name: QDBusConnection connects bus signals only that way.
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    Fallback m_fallback;
    UrlOpener m_opener;
    bool m_bodyMarkup = false;     // the service reads the body as markup, so texts are escaped
    std::map<uint, QUrl> m_pages;  // notifications on screen with an action, by their id
};

}  // namespace qv
