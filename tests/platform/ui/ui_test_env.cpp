#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velmora::ui::test {
namespace {

// Waits until every thread of Qt's pools has left the process. The pools' threads are detached: the
// application's end tells them to go and returns, and each frees its thread data on its way out,
// so the leak check at the process's exit could find one half-way out with its data owned by
// nothing it can see (an image conversion starts the pool). A thread's own process descriptor
// becomes readable once it has gone; where the system has none for a thread, nothing is waited for.
void AwaitQtPoolThreads() {
    constexpr unsigned kThreadDescriptor = O_EXCL;  // PIDFD_THREAD
    std::vector<int> leaving;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "Thread (pooled)") continue;
        const auto tid = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, tid, kThreadDescriptor));
        if (fd >= 0) leaving.push_back(fd);
    }
    for (const int fd : leaving) {
        pollfd gone{fd, POLLIN, 0};
        ::poll(&gone, 1, 30'000);
        ::close(fd);
    }
}

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<Application>(); }
    void TearDown() override {
        application_.reset();
        AwaitQtPoolThreads();
    }

private:
    std::unique_ptr<Application> application_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

bool JoinPumping(std::thread& worker, std::chrono::milliseconds timeout) {
    // A watcher joins the worker; the GUI thread pumps meanwhile, so the worker's invokes run.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread watcher([&worker, finished] {
        worker.join();
        finished->store(true);
    });
    const bool done = PumpEventsUntil([&] { return finished->load(); }, timeout);
    if (!done) {
        std::fprintf(stderr, "worker did not finish: deadlock?\n");
        std::abort();
    }
    watcher.join();
    return true;
}

void TapAt(QWidget* window, QPoint at) {
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    const QPointF local(at);
    const QPointF global = window->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &release);
}

}  // namespace velmora::ui::test
