#pragma once

#include <QLineEdit>
#include <QString>

namespace qv {

// 编辑框_sleep: the seconds to pause between passes. Typing and pasting let only digits in, but a
// text from the settings file is shown and kept as it is, whatever it holds; its other characters
// can then be deleted, never added again.
class IntervalEdit final : public QLineEdit {
public:
    explicit IntervalEdit(QWidget* parent = nullptr);

    // Shows a text read from the settings file.
    void setLoadedText(const QString& text);

    // Wide enough for six digits in the box's font.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class DigitsValidator;
    DigitsValidator* m_validator;
};

}  // namespace qv
