#include "app/flexible_width.h"

#include <QFontMetrics>

namespace qv {

int pushButtonTextWidth(const QPushButton& button) {
    constexpr int kPadding = 10;
    return button.fontMetrics().horizontalAdvance(button.text()) + 2 * kPadding;
}

}  // namespace qv
