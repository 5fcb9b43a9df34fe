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
// shows the window, starts or stops the run (the caption follows the run), opens the record, holds
// the choice to stay in the tray when the window closes, and quits. The window connects the
// requests.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setUnseenHits(int count);
    void setRunning(bool running);
    // 关闭时留在托盘, as chosen in the menu.
    bool stayInTray() const;
    void setStayInTray(bool stay);
    // True when closing the window should leave the program in the tray: chosen, and the icon is
    // in a tray where the user can find it again.
    bool keepsProgramOnClose() const;
    // A message from the tray, where no notification service shows it.
    void showMessage(const QString& summary, const QString& body);

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }

signals:
    void showWindowRequested();
    void startOrStopRequested();
    void recordRequested();
    void quitRequested();
    void stayInTrayToggled(bool stay);

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;  // no parent: a menu is a widget and the tray is not
    QAction* m_startStop = nullptr;
    QAction* m_stayInTray = nullptr;
};

}  // namespace qv
