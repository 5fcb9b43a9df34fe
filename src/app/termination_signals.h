#pragma once

#include <QObject>

class QSocketNotifier;

namespace qv {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal closing) into a Qt
// signal on the UI thread, so the program closes its window the normal way and saves. The handler
// only writes one byte into a pipe; everything else happens in the event loop.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace qv
