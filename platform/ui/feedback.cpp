#include "platform/ui/feedback.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QCursor>

#include <mutex>

namespace velmora::ui {
namespace {

std::mutex g_soundMutex;
SoundObserver g_soundObserver;  // guarded by g_soundMutex

void Emit(Sound sound) {
    SoundObserver observer;
    {
        std::lock_guard lock(g_soundMutex);
        observer = g_soundObserver;
    }
    if (observer) observer(sound);
    Post([] { QApplication::beep(); });
}

}  // namespace

WaitCursor::WaitCursor() { ShowWaitCursor(); }
WaitCursor::~WaitCursor() { RestoreCursor(); }

void ShowWaitCursor() {
    RunOnGui([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
}

void RestoreCursor() {
    RunOnGui([] {
        if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    });
}

bool IsWaitCursorShown() {
    RequireGuiThread("IsWaitCursorShown");
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

void PlaySound(std::u16string_view name) { Emit(Sound{std::u16string(name), 0}); }

void MessageBeep(uint32_t type) { Emit(Sound{{}, type}); }

SoundObserver SetSoundObserver(SoundObserver observer) {
    std::lock_guard lock(g_soundMutex);
    std::swap(g_soundObserver, observer);
    return observer;
}

}  // namespace velmora::ui
