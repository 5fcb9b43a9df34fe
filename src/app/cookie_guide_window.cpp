#include "app/cookie_guide_window.h"

#include <QLabel>
#include <QTabWidget>

#include "app/cookie_figures.h"
#include "app/outer_size.h"
#include "app/program_font.h"

namespace qv {
namespace {

const QString kGuideText = QStringLiteral(
    "Cookie的作用：监控需要登录后才能访问的网页。\n"
    "方法：从浏览器中取得网页的Cookie，再交给本程序。\n"
    "工具：带开发者工具的浏览器（如Chrome、Firefox）。\n"
    "例如：论坛中登录后才能看到的帖子页面。\n"
    "1. 在浏览器中登录网站，打开要监控的网页；\n"
    "2. 按“Ctrl+Shift+I”打开开发者工具；\n"
    "3. 点击上方的“Network”选项卡；\n"
    "4. 按“F5”刷新网页；\n"
    "5. 在左侧列表中点击要监控的网页地址；\n"
    "6. 在右侧找到“Headers -> Request Headers -> Cookie”；\n"
    "7. 复制这段Cookie值（图一中蓝色背景的部分）；\n"
    "8. 在程序目录的“cookie”文件夹中新建文本文件，保存Cookie；\n"
    "9. 把文本文件改名为任务的“序号”，如图二。");

// Tab pages start below the tab bar; the figures stand 16, 40 from the tab control's corner.
constexpr QPoint kFigureOffset(16, 40);

}  // namespace

CookieGuideWindow::CookieGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(programFont());
    setWindowTitle(QStringLiteral("帮助_Cookie设置"));
    setOuterSize(this, {1132, 585});

    auto* guide = new QLabel(kGuideText, this);
    guide->setObjectName(QStringLiteral("标签1"));
    guide->setGeometry(16, 48, 424, 264);
    guide->setWordWrap(true);
    guide->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("选择夹1"));
    tabs->setGeometry(464, 16, 648, 528);
    auto* page1 = new QWidget();
    auto* page2 = new QWidget();
    tabs->addTab(page1, QStringLiteral("图一"));
    tabs->addTab(page2, QStringLiteral("图二"));

    auto* figure1 = new CookieFigure(CookieFigure::Kind::DeveloperTools, page1);
    figure1->setObjectName(QStringLiteral("图片框1"));
    auto* figure2 = new CookieFigure(CookieFigure::Kind::CookieFile, page2);
    figure2->setObjectName(QStringLiteral("图片框2"));
    // The caption stands under figure 1, on its page, so it never covers either figure.
    auto* caption = new QLabel(QStringLiteral("（图一）"), page1);
    caption->setObjectName(QStringLiteral("标签2"));
    caption->setAlignment(Qt::AlignCenter);

    m_tabs = tabs;
    m_figures[0] = figure1;
    m_figures[1] = figure2;
    m_caption = caption;
}

void CookieGuideWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeFigures();
}

void CookieGuideWindow::placeFigures() {
    // Page coordinates are known once the tab control has laid itself out, i.e. when it is shown.
    const QPoint pageOrigin = m_figures[0]->parentWidget()->mapTo(m_tabs, QPoint(0, 0));
    const QPoint inPage = kFigureOffset - pageOrigin;
    m_figures[0]->setGeometry(QRect(inPage, QSize(616, 320)));
    m_figures[1]->setGeometry(QRect(inPage, QSize(616, 472)));
    m_caption->setGeometry(QRect(QPoint(744, 384) - m_tabs->pos() - pageOrigin, QSize(48, 24)));
}

}  // namespace qv
