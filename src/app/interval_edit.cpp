#include "app/interval_edit.h"

#include <algorithm>
#include <limits>

#include <QFontMetrics>
#include <QValidator>

namespace qv {
namespace {

constexpr int kDigitsShown = 6;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

// Removes whatever comes in that is not a digit. The other characters of the text shown before the
// change stay while they stand in their order, so an odd loaded value can be edited down.
class IntervalEdit::DigitsValidator final : public QValidator {
public:
    using QValidator::QValidator;

    void setShownText(const QString& text) {
        m_loadedOthers.clear();
        for (const QChar c : text) {
            if (!isDigit(c)) m_loadedOthers.append(c);
        }
    }

    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int keptBeforeCursor = 0;
        qsizetype nextOther = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            bool keep = isDigit(c);
            if (!keep && nextOther < m_loadedOthers.size() && m_loadedOthers[nextOther] == c) {
                keep = true;
                ++nextOther;
            }
            if (!keep) continue;
            kept.append(c);
            if (i < pos) ++keptBeforeCursor;
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }

private:
    QString m_loadedOthers;
};

IntervalEdit::IntervalEdit(QWidget* parent) : QLineEdit(parent) {
    // Whatever the settings file holds comes back whole, however long (Qt's default cuts at 32767).
    setMaxLength(std::numeric_limits<int>::max());
    // A 16-pixel box has no room for the usual frame padding.
    setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; border: 1px solid #7a7a7a; }"));
    m_validator = new DigitsValidator(this);
    setValidator(m_validator);
    setToolTip(QStringLiteral("两次检测之间暂停的秒数，0表示不暂停"));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_validator->setShownText(text); });
    setSizePolicy(QSizePolicy::Fixed, sizePolicy().verticalPolicy());
}

void IntervalEdit::setLoadedText(const QString& text) {
    // setText passes the validator too, which lets through only what the box already shows.
    m_validator->setShownText(text);
    setText(text);
}

QSize IntervalEdit::sizeHint() const {
    // The widest digit six times, the two free pixels QLineEdit keeps on either side of its text,
    // the border and the cursor; a pixel more for faces drawn slightly wider when scaled.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fontMetrics().horizontalAdvance(QLatin1Char(c)));
    return {kDigitsShown * digit + 2 * 2 + 2 * 1 + 1 + 1, QLineEdit::sizeHint().height()};
}

QSize IntervalEdit::minimumSizeHint() const { return sizeHint(); }

}  // namespace qv
