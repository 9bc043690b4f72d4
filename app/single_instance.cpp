#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace velmora::app {

namespace {

constexpr char kRaise[] = "raise\n";

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& root) : lockPath_(root / "Velmora.lock") {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(root, ec);
    const QByteArray key = QByteArray::fromStdString((ec ? root : canonical).string());
    serverName_ = "velmora-" + std::to_string(getuid()) + "-" +
                  QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16).toStdString();
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::Claim(std::function<void()> raise) {
    // The lock file is the program's own name in the device root: a named pipe or a device put in
    // its place would hang the reading of the lock, and is taken away as a stale lock would be.
    std::error_code ec;
    const auto kind = std::filesystem::symlink_status(lockPath_, ec).type();
    if (!ec && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::directory &&
        kind != std::filesystem::file_type::not_found)
        std::filesystem::remove(lockPath_, ec);
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockPath_.string()));
    lock_->setStaleLockTime(0);  // a lock whose holder is gone is taken over, however young
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(QString::fromStdString(serverName_));  // left by a program that died
    if (server_->listen(QString::fromStdString(serverName_))) {
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, raise] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, raise] {
                    if (peer->readAll().startsWith("raise") && raise) raise();
                    peer->disconnectFromServer();
                });
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    return true;
}

bool SingleInstance::RaiseFirst() {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName_));
    if (!socket.waitForConnected(2000)) return false;
    socket.write(kRaise);
    const bool written = socket.waitForBytesWritten(2000);
    socket.waitForDisconnected(2000);
    return written;
}

}  // namespace velmora::app
