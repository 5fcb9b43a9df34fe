#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace qv {

class TrayIcon;

// Hits not seen yet: counted while the window is not the active one, shown at the end of the
// window's title and in the tray, and cleared once the window is active again or the record is
// opened.
class UnseenHits final : public QObject {
    Q_OBJECT

public:
    // Shows the count in `window`'s title (after the title it has now) and in `tray`.
    UnseenHits(QWidget* window, TrayIcon* tray);

    int count() const { return m_count; }
    // A hit arrived: counted unless the window is the active one, and then the taskbar asks for
    // attention.
    void hitArrived();
    void clear();

private:
    void show();

    QWidget* m_window;
    TrayIcon* m_tray;
    QString m_baseTitle;
    int m_count = 0;
};

}  // namespace qv
