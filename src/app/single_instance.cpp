/*
 * Lets the first process for an instance name hold a lock file and serve a local socket. Later
 * processes fail to take the lock, send one restore line over the socket and give up. The
 * constructor only fixes both paths from the sanitised name. Acquire takes the lock and starts
 * listening. The server answers each connection that sends exactly the restore line by emitting
 * RestoreRequested.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tavelin::app {
namespace {

// The whole exchange is one request line and one answer line.
constexpr char kRestoreRequest[] = "restore\n";
constexpr char kRestoreAnswer[] = "ok\n";
constexpr int kConnectAttempts = 3;
constexpr int kWaitMs = 1000;

}  // namespace

QString SingleInstance::FileStem(const QString& instanceName) {
    QString stem;
    for (QChar c : instanceName) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'-' || c == u'_';
        stem += plain ? c : QChar(u'_');
    }
    // A name that is empty or starts with '.' gets "instance" in front: "" becomes "instance" and
    // ".x" becomes "instance.x". "my app" becomes "my_app", and the stem is cut to 80 characters.
    if (stem.isEmpty() || stem.startsWith(u'.')) stem.prepend(QStringLiteral("instance"));
    return stem.left(80);
}

SingleInstance::SingleInstance(const QString& instanceName, const QString& directory) {
    QString dir = directory;
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString stem = FileStem(instanceName);
    lockPath_ = QDir(dir).filePath(stem + QStringLiteral(".lock"));
    socketPath_ = QDir(dir).filePath(stem + QStringLiteral(".sock"));
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_) lock_->unlock();
}

bool SingleInstance::Acquire() {
    if (held_) return true;
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);  // stale only when its owner is gone, never by age
    // There is no wait: a lock held by a live process means another instance is running.
    if (!lock_->tryLock(0)) {
        lock_.reset();
        AskRunningInstance();
        return false;
    }
    held_ = true;
    // A socket file left by an instance that died is ours to replace now that we hold the lock.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    // Only the same user may connect to the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    server_->listen(socketPath_);
    return true;
}

void SingleInstance::AskRunningInstance() {
    // The running instance may hold the lock a moment before it listens; try a few times.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        // Each attempt waits up to a second to connect. After the first connection the request is
        // sent and the answer is waited for but not checked, and no further attempt is made.
        if (!socket.waitForConnected(kWaitMs)) continue;
        socket.write(kRestoreRequest);
        socket.waitForBytesWritten(kWaitMs);
        socket.waitForReadyRead(kWaitMs);
        socket.disconnectFromServer();
        return;
    }
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data may arrive in pieces; more than 64 bytes without a line end cannot be a
            // request.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) socket->abort();  // not one of ours
                return;
            }
            const QByteArray line = socket->readLine(64);
            // Anything other than the exact request line is disconnected without an answer.
            if (line == kRestoreRequest) {
                emit RestoreRequested();
                socket->write(kRestoreAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace tavelin::app
