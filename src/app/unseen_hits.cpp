#include "app/unseen_hits.h"

#include <QApplication>
#include <QWidget>

#include "app/tray_icon.h"

namespace qv {

UnseenHits::UnseenHits(QWidget* window, TrayIcon* tray)
    : QObject(window), m_window(window), m_tray(tray), m_baseTitle(window->windowTitle()) {}

void UnseenHits::hitArrived() {
    if (m_window->isActiveWindow()) return;
    ++m_count;
    show();
    QApplication::alert(m_window);
}

void UnseenHits::clear() {
    if (m_count == 0) return;
    m_count = 0;
    show();
}

void UnseenHits::show() {
    m_window->setWindowTitle(m_count > 0 ? m_baseTitle + QStringLiteral(" — %1 个新命中").arg(m_count)
                                         : m_baseTitle);
    m_tray->setUnseenHits(m_count);
}

}  // namespace qv
