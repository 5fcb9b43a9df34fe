#pragma once

#include <algorithm>
#include <type_traits>
#include <utility>

#include <QPushButton>
#include <QSize>
#include <QSizePolicy>

namespace qv {

// Width a push button's caption needs, with the padding that keeps it from touching the frame;
// styles ask for more (Fusion 80 pixels), which a narrow window cannot always give.
int pushButtonTextWidth(const QPushButton& button);

// A control that asks the layout for the width it has at the window's first size and, when the
// window is narrower, gives that room up down to what its own text needs.
template <typename Control>
class FlexibleWidth final : public Control {
public:
    template <typename... Args>
    explicit FlexibleWidth(int preferredWidth, Args&&... args)
        : Control(std::forward<Args>(args)...), m_preferredWidth(preferredWidth) {
        // Buttons and check boxes refuse by default to go below their size hint.
        QSizePolicy policy = this->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        this->setSizePolicy(policy);
    }

    QSize sizeHint() const override {
        return {std::max(m_preferredWidth, minimumSizeHint().width()), Control::sizeHint().height()};
    }

    QSize minimumSizeHint() const override {
        if constexpr (std::is_base_of_v<QPushButton, Control>) {
            return {pushButtonTextWidth(*this), Control::sizeHint().height()};
        } else {
            return Control::sizeHint();
        }
    }

private:
    int m_preferredWidth;
};

}  // namespace qv
