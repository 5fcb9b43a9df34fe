#include "app/message_box.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace qv {
namespace {

QMessageBox::StandardButton g_nextAnswer = QMessageBox::NoButton;
MessageBox::Shown g_lastShown;
int g_shownCount = 0;

// Room beside the title for the window manager's icon and its three buttons.
constexpr int kTitleBarButtonsWidth = 150;

// Qt sizes a box for its title in the program's face plus 50 pixels, but window managers draw the
// title larger and bold beside an icon and three buttons, so a short text's box cut its title
// down to one character. A spacer row makes the box at least as wide as such a title bar.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPixelSize(QFontInfo(box.font()).pixelSize() * 5 / 4);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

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
    keepTitleWhole(box);
    const int result = box.exec();
    // Escape and the close button give the escape button (Cancel), or OK for a single-button box.
    return static_cast<QMessageBox::StandardButton>(result);
}

}  // namespace qv
