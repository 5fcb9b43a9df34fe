#pragma once

#include <QMessageBox>
#include <QString>

namespace qv {

// The program's two modal message boxes: no owner, no icon. Tests answer the next box through
// setNextAnswer (it is then not shown) and read what it would have shown from lastShown().
class MessageBox {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    // A box with a single OK button.
    static void error(const QString& title, const QString& text);
    // OK and Cancel; true only for OK.
    static bool confirm(const QString& title, const QString& text);

    static void setNextAnswer(QMessageBox::StandardButton answer);
    static const Shown& lastShown();
    // How many boxes were shown (or answered) so far.
    static int shownCount();

private:
    static QMessageBox::StandardButton show(const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons);
};

}  // namespace qv
