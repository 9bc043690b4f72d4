#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace velmora::ui::test {
namespace {

// Whether a thread of Qt's pools is still in this process. The pools' threads are detached: the
// application's end tells them to go and returns, and each frees its thread data on its way out.
bool QtPoolThreadsRemain() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)") return true;
    }
    return false;
}

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<Application>(); }
    void TearDown() override {
        application_.reset();
        // The leak check at the process's exit must not find a pool thread half-way out, its
        // thread data no longer held by anything it can see (an image conversion starts the pool).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (QtPoolThreadsRemain() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
