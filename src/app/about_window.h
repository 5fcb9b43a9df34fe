#pragma once

#include <QWidget>

namespace qv {

// 关于: version, release date, web site (opens it on a click) and the support contact.
class AboutWindow final : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
};

}  // namespace qv
