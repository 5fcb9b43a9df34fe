#include "app/tray_icon.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/product.h"

namespace qv {
namespace {

// A magnifying glass over a page, in the window's blue.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1e, 0x6f, 0xd9));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(12, 14, 26, 4));
    painter.drawRect(QRectF(12, 24, 18, 4));
    QPen lens(Qt::white, 6);
    painter.setPen(lens);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(34, 34), 12, 12);
    lens.setCapStyle(Qt::RoundCap);
    lens.setWidth(8);
    painter.setPen(lens);
    painter.drawLine(QPointF(43, 43), QPointF(53, 53));
    return pixmap;
}

}  // namespace

QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(drawIcon(size));
    return icon;
}

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(programIcon(), this)), m_menu(new QMenu()) {
    m_icon->setObjectName(QStringLiteral("托盘图标"));
    m_menu->setObjectName(QStringLiteral("托盘菜单"));
    auto add = [this](const QString& text, const QString& name, void (TrayIcon::*request)()) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, request);
        return action;
    };
    add(QStringLiteral("显示窗口"), QStringLiteral("托盘_显示窗口"), &TrayIcon::showWindowRequested);
    m_startStop = add(QStringLiteral("开始"), QStringLiteral("托盘_开始"), &TrayIcon::startOrStopRequested);
    add(QStringLiteral("记录"), QStringLiteral("托盘_记录"), &TrayIcon::recordRequested);
    m_menu->addSeparator();
    m_stayInTray = m_menu->addAction(QStringLiteral("关闭时留在托盘"));
    m_stayInTray->setObjectName(QStringLiteral("托盘_关闭时留在托盘"));
    m_stayInTray->setCheckable(true);
    connect(m_stayInTray, &QAction::toggled, this, &TrayIcon::stayInTrayToggled);
    add(QStringLiteral("退出"), QStringLiteral("托盘_退出"), &TrayIcon::quitRequested);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showWindowRequested();
    });
    setUnseenHits(0);
    // A desktop without a tray (or the offscreen platform) has nowhere to put it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) m_icon->show();
}

TrayIcon::~TrayIcon() { delete m_menu; }

void TrayIcon::setUnseenHits(int count) {
    const QString name = QString::fromUtf8(product::kName);
    m_icon->setToolTip(count > 0 ? name + QStringLiteral(" — %1 个新命中").arg(count) : name);
}

void TrayIcon::setRunning(bool running) {
    m_startStop->setText(running ? QStringLiteral("停止") : QStringLiteral("开始"));
}

bool TrayIcon::stayInTray() const { return m_stayInTray->isChecked(); }

void TrayIcon::setStayInTray(bool stay) { m_stayInTray->setChecked(stay); }

bool TrayIcon::keepsProgramOnClose() const { return m_stayInTray->isChecked() && m_icon->isVisible(); }

void TrayIcon::showMessage(const QString& summary, const QString& body) {
    m_icon->showMessage(summary, body, m_icon->icon());
}

}  // namespace qv
