#include "pages/toolkit/tab_control/storage_watch.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/fs/fs.h"

namespace velmora::pages {
namespace {

// The root's top-level folders (links to folders included), with the device of each: a card
// mounted on an existing folder changes its device.
std::set<std::pair<std::string, uint64_t>> TopLevelFolders(const std::filesystem::path& root) {
    std::set<std::pair<std::string, uint64_t>> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        std::error_code e;
        if (!entry.is_directory(e)) continue;
        struct stat info {};
        const uint64_t device = ::stat(entry.path().c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_dev) : 0;
        folders.emplace(entry.path().filename().string(), device);
    }
    return folders;
}

class StorageWatch : public QObject {
public:
    StorageWatch(QWidget* owner, std::function<void()> changed)
        : QObject(owner), root_(fs::DeviceRoot()), changed_(std::move(changed)), folders_(TopLevelFolders(root_)) {
        auto* watcher = new QFileSystemWatcher(this);  // owned by the watch
        watcher->addPath(QString::fromStdString(root_.string()));
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Check(); });
        // The mount table signals every mount and unmount as an exceptional condition.
        mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mounts_ >= 0) {
            notifier_ = new QSocketNotifier(mounts_, QSocketNotifier::Exception, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] {
                char buffer[4096];
                ::lseek(mounts_, 0, SEEK_SET);
                while (::read(mounts_, buffer, sizeof buffer) > 0) {
                }
                Check();
            });
        }
    }
    ~StorageWatch() override {
        delete notifier_;  // before its descriptor closes
        if (mounts_ >= 0) ::close(mounts_);
    }

private:
    void Check() {
        auto folders = TopLevelFolders(root_);
        if (folders == folders_) return;  // files of the root (the registry, the lock) come and go
        folders_ = std::move(folders);
        changed_();
    }

    std::filesystem::path root_;
    std::function<void()> changed_;
    std::set<std::pair<std::string, uint64_t>> folders_;
    int mounts_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

void WatchStorage(QWidget* owner, std::function<void()> changed) {
    new StorageWatch(owner, std::move(changed));  // owned by `owner`
}

}  // namespace velmora::pages
