#pragma once

#include <QWidget>

namespace qv {

// The cookie guide's two illustrations, drawn rather than shipped as pictures: where the browser's
// developer tools show the Cookie request header, and the cookie file named after the task's serial.
class CookieFigure final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { DeveloperTools, CookieFile };

    explicit CookieFigure(Kind kind, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

}  // namespace qv
