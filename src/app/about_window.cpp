#include "app/about_window.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>

#include "app/home_page.h"
#include "app/outer_size.h"
#include "app/product.h"
#include "app/program_font.h"

namespace qv {
namespace {

const QString kReleaseDate = QStringLiteral("2017.2.24");
const QString kSupportQq = QStringLiteral("2017224");

// Opens the home page when the left button is released over it, as a link would.
class WebSiteLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openHomePage();
        QLabel::mouseReleaseEvent(event);
    }
};

}  // namespace

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(programFont());
    setWindowTitle(QStringLiteral("关于（") + QString::fromUtf8(product::kName) + QLatin1Char('-') +
                   QString::fromUtf8(product::kPublisher) + QStringLiteral("）"));
    setOuterSize(this, {284, 174});
    auto addLabel = [this](QLabel* label, const QString& name, int y, const QString& text) {
        label->setParent(this);
        label->setObjectName(name);
        label->setText(text);
        // The address is longer than the others; its label grows to show it whole.
        label->setGeometry(56, y, std::max(136, label->sizeHint().width()), 16);
    };
    addLabel(new QLabel(), QStringLiteral("标签_vs"), 24,
             QStringLiteral("当前版本：") + QString::fromUtf8(product::kVersion));
    addLabel(new QLabel(), QStringLiteral("标签_date"), 48, QStringLiteral("发布日期：") + kReleaseDate);
    auto* site = new WebSiteLabel();
    site->setCursor(Qt::PointingHandCursor);
    addLabel(site, QStringLiteral("标签_官网"), 72, QStringLiteral("官方网站：") + homePageAddress());
    addLabel(new QLabel(), QStringLiteral("标签_qq"), 96, QStringLiteral("客服QQ  ：") + kSupportQq);
}

}  // namespace qv
