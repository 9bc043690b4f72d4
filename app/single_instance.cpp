#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The environment variable by which a start hands the device root's lock to the program.
constexpr char kHandedLock[] = "VELMORA_LOCK_FD";

// Whether the descriptor is open on the file that is at `path` now.
bool IsFileAt(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The lock a start took before it installed and handed to this program: its descriptor, or -1 when
// none was handed over (or what was named is not a lock of this root's file that this process
// holds). The name goes from the environment either way: what the program starts takes nothing.
int HandedLock(const std::filesystem::path& lockPath) {
    const char* named = std::getenv(kHandedLock);
    if (!named) return -1;
    const std::string text(named);
    ::unsetenv(kHandedLock);
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int fd = std::stoi(text);
    // Taken again by the same open file, the lock is granted at once; by anyone else's, it is refused.
    if (fd <= STDERR_FILENO || !IsFileAt(fd, lockPath) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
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
    if (lock_ < 0) return;
    // The lock file goes with its holder. One who opened it meanwhile finds, once it has the lock,
    // that it is no longer the file at the name, and takes the next one.
    if (IsFileAt(lock_, lockPath_)) ::unlink(lockPath_.c_str());
    ::close(lock_);
}

bool SingleInstance::Claim(std::function<void()> raise) {
    // The lock file is the program's own name in the device root: a named pipe or a device put in
    // its place is no lock file, and is taken away.
    std::error_code ec;
    const auto kind = std::filesystem::symlink_status(lockPath_, ec).type();
    if (!ec && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::directory &&
        kind != std::filesystem::file_type::not_found)
        std::filesystem::remove(lockPath_, ec);
    problem_.clear();
    int fd = HandedLock(lockPath_);
    while (fd < 0) {
        fd = fs::OpenRegularFile(lockPath_, O_RDWR | O_CREAT, 0644);
        if (fd < 0) {
            // A device root that cannot take the lock file is not a running program, and is told as
            // what it is.
            problem_ = UnwritableRootText(lockPath_, errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK) problem_ = UnwritableRootText(lockPath_, error);
            return false;  // another program, or a start that installs, holds it
        }
        if (IsFileAt(fd, lockPath_)) break;
        ::close(fd);  // its holder took it away as it ended: the file at the name now is the lock
        fd = -1;
    }
    // The lock file is there, but the root may take nothing more: a lock file left by a killed
    // program in a folder made read-only since, or a full disk.
    if (const int error = LockFileError(lockPath_); error != 0) {
        ::close(fd);
        problem_ = UnwritableRootText(lockPath_, error);
        return false;
    }
    lock_ = fd;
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
