#include "pages/toolkit/tab_control/storage_watch.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QWidget>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"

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
        const auto info = fs::InfoOf(entry.path());
        folders.emplace(entry.path().filename().string(), info ? info->device : 0);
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
        if (mounts_.Descriptor() >= 0) {
            notifier_ = new QSocketNotifier(mounts_.Descriptor(), QSocketNotifier::Exception, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] {
                mounts_.Read();
                Check();
            });
        }
    }
    ~StorageWatch() override {
        delete notifier_;  // before its descriptor closes
    }

private:
    void Check() {
        auto folders = TopLevelFolders(root_);
        if (folders == folders_) return;  // files of the root (the registry, the lock) come and go
        folders_ = std::move(folders);
        // A card mounted since is the store of its folder from now on.
        fs::NoteStoresIn(root_);
        changed_();
    }

    std::filesystem::path root_;
    std::function<void()> changed_;
    std::set<std::pair<std::string, uint64_t>> folders_;
    fs::MountTableSignal mounts_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

void WatchStorage(QWidget* owner, std::function<void()> changed) {
    new StorageWatch(owner, std::move(changed));  // owned by `owner`
}

}  // namespace velmora::pages
