#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::app {

namespace {

constexpr char kRaise[] = "raise\n";

// Why the lock file cannot be made in its folder, in the system's words: the reason a file made
// and written there the way the lock file is fails (a full disk lets a file be made, not written).
int LockFileError(const std::filesystem::path& lockPath) {
    const std::filesystem::path probe = lockPath.parent_path() / (lockPath.filename().string() + ".probe");
    errno = 0;
    if (fs::WriteFileAtomic(probe, std::to_string(::getpid()) + "\n")) {
        std::error_code ec;
        std::filesystem::remove(probe, ec);
        return 0;
    }
    return errno;
}

}  // namespace

std::string UnwritableRootText(const std::filesystem::path& lockPath, int error) {
    const std::string root = text::ToUtf8(fs::DisplayPath(lockPath.parent_path()));
    const std::string lock = lockPath.filename().string();
    const std::string reason = error != 0 ? fs::ErrorText(error) : "the lock file cannot be made";
    if (error == ENOSPC || error == EDQUOT)
        return "The device root " + root + " is full (" + reason + "): Velmora keeps its lock file " + lock +
               ", its logs, settings and measurements there. Make room there, or start Velmora with VELMORA_ROOT "
               "set to a folder that has room.";
    return "The device root " + root + " cannot be written (" + reason + "): Velmora keeps its lock file " + lock +
           ", its logs, settings and measurements there. Make it writable, or start Velmora with VELMORA_ROOT set "
           "to a folder that is.";
}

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
    problem_.clear();
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockPath_.string()));
    lock_->setStaleLockTime(0);  // a lock whose holder is gone is taken over, however young
    if (!lock_->tryLock(0)) {
        // Another program holds the lock, or none can be made: a device root that cannot be
        // written is not a running program, and is told as what it is.
        if (lock_->error() != QLockFile::LockFailedError)
            problem_ = UnwritableRootText(lockPath_, LockFileError(lockPath_));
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
