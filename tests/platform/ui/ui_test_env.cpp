#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velmora::ui::test {
namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<Application>(); }
    void TearDown() override { application_.reset(); }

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
