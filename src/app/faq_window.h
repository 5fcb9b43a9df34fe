#pragma once

#include <QWidget>

namespace qv {

// 帮助_常见问题: two questions and their answers.
class FaqWindow final : public QWidget {
    Q_OBJECT

public:
    explicit FaqWindow(QWidget* parent = nullptr);
};

}  // namespace qv
