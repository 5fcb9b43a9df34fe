#pragma once

#include <QWidget>

class QLabel;
class QTabWidget;

namespace qv {

// 帮助_Cookie设置: how to copy a page's cookie from a browser into the task's cookie file.
class CookieGuideWindow final : public QWidget {
    Q_OBJECT

public:
    explicit CookieGuideWindow(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeFigures();

    QTabWidget* m_tabs = nullptr;
    QWidget* m_figures[2] = {};
    QLabel* m_caption = nullptr;
};

}  // namespace qv
