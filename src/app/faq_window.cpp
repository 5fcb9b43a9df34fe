#include "app/faq_window.h"

#include <QLabel>

#include "app/outer_size.h"
#include "app/program_font.h"

namespace qv {

FaqWindow::FaqWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(programFont());
    setWindowTitle(QStringLiteral("帮助_常见问题"));
    setOuterSize(this, {415, 185});
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("标签1"));
    label->setGeometry(16, 16, 384, 128);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(
        QStringLiteral("1、问：能监控需要登录后才能访问的网页吗？\n"
                       "答：能。需要手动提供该网站的Cookie，方法见菜单“帮助->Cookie设置”。\n"
                       "2、问：“声音提示”的音乐可以更换吗？\n"
                       "答：可以。程序能播放.mp3和.wav文件：把想要的音乐文件复制到程序所在的文件夹，"
                       "再改名为“声音提醒”（保留原扩展名）即可。"));
}

}  // namespace qv
