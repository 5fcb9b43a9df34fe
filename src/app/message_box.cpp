#include "app/message_box.h"

namespace qv {
namespace {

QMessageBox::StandardButton g_nextAnswer = QMessageBox::NoButton;
MessageBox::Shown g_lastShown;
int g_shownCount = 0;

}  // namespace

void MessageBox::error(const QString& title, const QString& text) { show(title, text, QMessageBox::Ok); }

bool MessageBox::confirm(const QString& title, const QString& text) {
    return show(title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { g_nextAnswer = answer; }

const MessageBox::Shown& MessageBox::lastShown() { return g_lastShown; }

int MessageBox::shownCount() { return g_shownCount; }

QMessageBox::StandardButton MessageBox::show(const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    g_lastShown = {title, text, buttons};
    ++g_shownCount;
    if (g_nextAnswer != QMessageBox::NoButton) {
        const QMessageBox::StandardButton answer = g_nextAnswer;
        g_nextAnswer = QMessageBox::NoButton;
        return answer;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, buttons, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    const int result = box.exec();
    // Escape and the close button give the escape button (Cancel), or OK for a single-button box.
    return static_cast<QMessageBox::StandardButton>(result);
}

}  // namespace qv
