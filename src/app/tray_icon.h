#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qv {

// The program's icon: drawn here, as the program has no picture file of its own.
QIcon programIcon();

// The icon in the desktop's tray. Its tooltip says how many hits have not been seen yet; its menu
// shows the window, starts or stops the run (the caption follows the run), opens the record and
// quits. The window connects the requests.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setUnseenHits(int count);
    void setRunning(bool running);
    // A message from the tray, where no notification service shows it.
    void showMessage(const QString& summary, const QString& body);

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }

signals:
    void showWindowRequested();
    void startOrStopRequested();
    void recordRequested();
    void quitRequested();

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;  // no parent: a menu is a widget and the tray is not
    QAction* m_startStop = nullptr;
};

}  // namespace qv
