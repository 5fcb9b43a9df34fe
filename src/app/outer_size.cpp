#include "app/outer_size.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace qv {
namespace {

class OuterSizeKeeper final : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), m_outer(outer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            const QSize outer = m_outer;
            // The window manager reports the frame once it has framed the window.
            QTimer::singleShot(0, window, [window, outer] {
                if (!window) return;
                const QSize frame = window->frameGeometry().size() - window->geometry().size();
                if (frame.width() > 0 || frame.height() > 0) window->resize(outer - frame);
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QSize m_outer;
};

}  // namespace

void setOuterSize(QWidget* window, QSize outer) {
    if (const QScreen* screen = window->screen()) outer = outer.boundedTo(screen->availableGeometry().size());
    window->resize(outer);
    window->installEventFilter(new OuterSizeKeeper(window, outer));
}

}  // namespace qv
