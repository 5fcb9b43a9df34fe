#include "app/outer_size.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace qv {
namespace {

// Once the window is shown, shrinks it by its frame as soon as the window manager has framed it:
// at the first move or resize after the show, which may come well after the show itself. Gives
// up after a while, as a display without a window manager adds no frame.
class OuterSizeKeeper final : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), m_window(window), m_outer(outer) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
            case QEvent::Show:
                if (!m_shown) {
                    m_shown = true;
                    QTimer::singleShot(kFrameWaitMs, this, [this] { finish(); });
                    QTimer::singleShot(0, this, [this] { fitToFrame(); });
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (m_shown) QTimer::singleShot(0, this, [this] { fitToFrame(); });
                break;
            default:
                break;
        }
        return false;
    }

private:
    static constexpr int kFrameWaitMs = 3000;

    void fitToFrame() {
        if (m_done) return;
        const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
        if (frame.width() <= 0 && frame.height() <= 0) return;
        m_window->resize(m_outer - frame);
        finish();
    }

    void finish() {
        if (m_done) return;
        m_done = true;
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_window;
    QSize m_outer;
    bool m_shown = false;
    bool m_done = false;
};

}  // namespace

void setOuterSize(QWidget* window, QSize outer) {
    if (const QScreen* screen = window->screen()) outer = outer.boundedTo(screen->availableGeometry().size());
    window->resize(outer);
    new OuterSizeKeeper(window, outer);
}

}  // namespace qv
