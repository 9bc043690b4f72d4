// One running program per device root: the first instance holds the lock of a file in the device
// root (Velmora.lock) and listens on a local socket; a later start finds the lock taken, asks the
// first instance through the socket to come forward, and ends. The start script takes the same lock
// before it installs the program into the root and hands it to the program it starts
// (VELMORA_LOCK_FD names the descriptor): the root is never free between the installation and the
// program's run, so a start at the same moment is the second one.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace velmora::app {

// What the operator is told when the lock file `lockPath` cannot be made: the device root, and the
// system's reason for `error` (a full disk told as full); 0 when the system gave none.
std::string UnwritableRootText(const std::filesystem::path& lockPath, int error);

class SingleInstance {
public:
    // `root` is the device root whose program this is.
    explicit SingleInstance(const std::filesystem::path& root);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the first instance (the lock is taken, or the one a start handed over is
    // taken over); it then answers later starts by calling `raise` on the GUI thread. False when
    // another instance or a start holds the lock, or when the device root cannot take the lock file
    // or other files (Problem() then says why).
    bool Claim(std::function<void()> raise);
    // Why the lock file could not be made (the device root cannot be written, or is full, where,
    // and the system's reason); empty when Claim succeeded or another instance holds the lock.
    const std::string& Problem() const { return problem_; }
    // Asks the first instance to come forward; false when it could not be reached.
    bool RaiseFirst();

    const std::string& ServerName() const { return serverName_; }

private:
    std::filesystem::path lockPath_;
    std::string serverName_;
    std::string problem_;
    int lock_ = -1;  // the lock file's descriptor, which holds the lock
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace velmora::app
