#include "app/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace qv {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");

// A first program that is still loading a large table answers late; beyond this it counts as hung.
constexpr int kAnswerLimitMs = 10000;

}  // namespace

SingleInstance::SingleInstance(const QString& appDir, QObject* parent)
    : QObject(parent),
      m_name(serverName(appDir)),
      m_lock(QDir(appDir).filePath(QStringLiteral(".quorvexa.lock"))) {
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& appDir) {
    const QString folder = QFileInfo(appDir).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("quorvexa-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::Outcome SingleInstance::claim() {
    if (m_lock.tryLock(0)) {
        listen();
        return Outcome::first;
    }
    // A folder where no lock can be made (read-only) still finds a program that runs there.
    if (m_lock.error() != QLockFile::LockFailedError) {
        if (askRunningToActivate()) return Outcome::activated;
        listen();
        return Outcome::first;
    }
    return askRunningToActivate() ? Outcome::activated : Outcome::running;
}

bool SingleInstance::listen() {
    // A socket file left by a program that crashed; the lock says none of ours is listening.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kActivate) {
                    emit activationRequested();
                    socket->write(kShown);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return m_server->listen(m_name);
}

bool SingleInstance::askRunningToActivate() const {
    const QDeadlineTimer deadline(kAnswerLimitMs);
    // The first program may have its lock but not yet its socket.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (!socket.waitForConnected(500)) {
            QThread::msleep(100);
            continue;
        }
        socket.write(kActivate);
        socket.flush();
        while (!socket.canReadLine() && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        }
        return socket.canReadLine() && socket.readLine() == kShown;
    }
    return false;
}

}  // namespace qv
