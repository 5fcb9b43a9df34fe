#pragma once

#include <memory>

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

namespace qv {

// One program per folder: the first start takes a lock file in its folder and listens on a local
// socket named after the folder; a later start finds the lock taken, asks the first one to show
// its window, and ends. The lock goes with the program, and a lock whose program died (a crash, a
// kill) is taken over by the next start.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        first,      // this program runs; the others are sent to it
        activated,  // another program runs in this folder and has shown its window
        running,    // another program runs in this folder but did not answer
    };

    explicit SingleInstance(const QString& appDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    Outcome claim();

    // The local socket name for `appDir`: the same folder gives the same name for the same user.
    static QString serverName(const QString& appDir);

signals:
    // A later start in this folder asks for the window.
    void activationRequested();

private:
    bool listen();
    bool askRunningToActivate() const;

    QString m_name;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};

}  // namespace qv
