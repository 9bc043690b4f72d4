// The wait cursor and sounds, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::ui {

// Shows the wait cursor for its lifetime; nests. Any thread: on the GUI thread it shows at once
// (long work there blocks the event loop), elsewhere it is posted.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
void ShowWaitCursor();
void RestoreCursor();  // undoes one ShowWaitCursor
// GUI thread: whether the wait cursor is showing.
bool IsWaitCursorShown();

// A named sound ("Laser", "Online", "Quietest", "Voicbeep", "Alarm1"), played without waiting.
// No sound files ship: the system beeps.
void PlaySound(std::u16string_view name);
// The message beep of a message-box type (MB_ICONHAND...), or the simple beep for 0xFFFFFFFF.
void MessageBeep(uint32_t type);

// Observes the sounds asked for (tests); name is empty for a message beep. Returns the previous.
struct Sound {
    std::u16string name;
    uint32_t beepType = 0;
};
using SoundObserver = std::function<void(const Sound&)>;
SoundObserver SetSoundObserver(SoundObserver observer);

}  // namespace velmora::ui
